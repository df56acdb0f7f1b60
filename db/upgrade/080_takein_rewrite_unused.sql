-- The pending rewrite of a take-in's input keeps only what the rewrite obeys: the digest of what was
-- read, the account that made the row and when were written and never read. The table is made anew
-- with its rows and the numbers it gave out (a number is never given twice), whatever columns the
-- file's table has.
CREATE TABLE T_TakeInRewrite_080 (
    IDRewrite INTEGER PRIMARY KEY AUTOINCREMENT,
    Token VARCHAR(32) NOT NULL CHECK(length(Token) <= 32),
    Device INTEGER NOT NULL,
    Inode INTEGER NOT NULL,
    InputName TEXT,
    ReadLength INTEGER NOT NULL,
    Lines BLOB NOT NULL,
    OldBytes BLOB NOT NULL,
    RestDigest VARCHAR(64) NOT NULL CHECK(length(RestDigest) <= 64),
    Tail BLOB
);
INSERT INTO T_TakeInRewrite_080 (IDRewrite, Token, Device, Inode, InputName, ReadLength, Lines, OldBytes, RestDigest, Tail)
    SELECT IDRewrite, Token, Device, Inode, InputName, ReadLength, Lines, OldBytes, RestDigest, Tail FROM T_TakeInRewrite;
DELETE FROM sqlite_sequence WHERE name = 'T_TakeInRewrite_080';
INSERT INTO sqlite_sequence (name, seq) SELECT 'T_TakeInRewrite_080', seq FROM sqlite_sequence WHERE name = 'T_TakeInRewrite';
DROP TABLE T_TakeInRewrite;
ALTER TABLE T_TakeInRewrite_080 RENAME TO T_TakeInRewrite;
