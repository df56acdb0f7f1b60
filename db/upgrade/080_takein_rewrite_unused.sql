-- The pending rewrite of a take-in's input keeps only what the rewrite obeys: the digest of what was
-- read, the account that made the row and when were written and never read.
ALTER TABLE T_TakeInRewrite DROP COLUMN ReadDigest;
ALTER TABLE T_TakeInRewrite DROP COLUMN Owner;
ALTER TABLE T_TakeInRewrite DROP COLUMN Made;
