-- The pending rewrite of a take-in's input holds no bytes of the input any more: the lines kept are
-- in the work file of the run that wrote the row, beside the database (or, where it could not be
-- moved there, in that clerk's own folder; its name without ".rw" in WorkName), and the row holds where each of them lies in
-- the input (CopyMap: runs of an offset and a length, eight bytes each, little-endian), the length of
-- the lines and of the bytes appended since the read (LinesLength, TailLength), the digest of those
-- appended bytes (TailDigest), and for every stretch of 64 KB of the input the digest of its bytes as
-- read (OldDigests) and as the copy leaves them (AfterDigests), twenty bytes each. Lines, OldBytes,
-- RestDigest and Tail only hold what rows an earlier version wrote: the program finishes no such row
-- and leaves it, its input refused. The table is made anew with its rows and the numbers it gave out.
CREATE TABLE T_TakeInRewrite_090 (
    IDRewrite INTEGER PRIMARY KEY AUTOINCREMENT,
    Token VARCHAR(32) NOT NULL CHECK(length(Token) <= 32),
    Device INTEGER NOT NULL,
    Inode INTEGER NOT NULL,
    InputName TEXT,
    ReadLength INTEGER NOT NULL,
    Lines BLOB,
    OldBytes BLOB,
    RestDigest VARCHAR(64) CHECK(length(RestDigest) <= 64),
    Tail BLOB,
    LinesLength INTEGER,
    TailLength INTEGER,
    CopyMap BLOB,
    OldDigests BLOB,
    AfterDigests BLOB,
    TailDigest VARCHAR(64) CHECK(length(TailDigest) <= 64),
    WorkName TEXT
);
INSERT INTO T_TakeInRewrite_090 (IDRewrite, Token, Device, Inode, InputName, ReadLength, Lines, OldBytes, RestDigest, Tail)
    SELECT IDRewrite, Token, Device, Inode, InputName, ReadLength, Lines, OldBytes, RestDigest, Tail FROM T_TakeInRewrite;
DELETE FROM sqlite_sequence WHERE name = 'T_TakeInRewrite_090';
INSERT INTO sqlite_sequence (name, seq) SELECT 'T_TakeInRewrite_090', seq FROM sqlite_sequence WHERE name = 'T_TakeInRewrite';
DROP TABLE T_TakeInRewrite;
ALTER TABLE T_TakeInRewrite_090 RENAME TO T_TakeInRewrite;
