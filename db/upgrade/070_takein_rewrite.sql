-- The rewrite of a take-in's input (TookDelete) that the run's commit decides: written in the same
-- transaction as the rows it took in, deleted once the input holds exactly the lines kept. Device
-- and Inode name the input; ReadLength and ReadDigest what the run read of it; Lines the lines kept;
-- OldBytes the input's first bytes that the lines overwrite, RestDigest the digest of the rest of
-- what was read; Tail the bytes appended behind what was read, kept here before the copy moves them
-- behind the lines. A row is acted on only where the input carries the program's mark naming it
-- (its number and Token).
CREATE TABLE IF NOT EXISTS T_TakeInRewrite (
    IDRewrite INTEGER PRIMARY KEY AUTOINCREMENT,
    Token VARCHAR(32) NOT NULL CHECK(length(Token) <= 32),
    Device INTEGER NOT NULL,
    Inode INTEGER NOT NULL,
    InputName TEXT,
    ReadLength INTEGER NOT NULL,
    ReadDigest VARCHAR(64) NOT NULL CHECK(length(ReadDigest) <= 64),
    Lines BLOB NOT NULL,
    OldBytes BLOB NOT NULL,
    RestDigest VARCHAR(64) NOT NULL CHECK(length(RestDigest) <= 64),
    Tail BLOB,
    Owner INTEGER,
    Made DATETIME
);
