-- The foreign-currency unit prices F00282 and F00301 hold eleven digits, a point and five decimals,
-- and a minus sign in front when the price is negative: 18 characters, one more than they had.
-- Only the length limit becomes looser, so the table's definition is edited in place (no row is
-- copied or touched): the limit of 17, on the column or as a check of the table, becomes 18. The
-- table is found as SQLite finds it, whatever the case of its name. The two throw-away tables move
-- the schema cookie on, so that every other connection reads the new definition, and RESET reloads
-- it on this one.
-- The upgrade runs this step only for a file whose columns refuse 18 characters, and tries them
-- again afterwards: a definition this edit did not widen fails the step, and the file stays as it was.
PRAGMA writable_schema = ON;
UPDATE sqlite_schema
   SET sql = replace(replace(replace(replace(sql,
           'F00282 VARCHAR(17)', 'F00282 VARCHAR(18)'),
           'length(F00282) <= 17', 'length(F00282) <= 18'),
           'F00301 VARCHAR(17)', 'F00301 VARCHAR(18)'),
           'length(F00301) <= 17', 'length(F00301) <= 18')
 WHERE type = 'table' AND name = 'T_Delivery' COLLATE NOCASE;
CREATE TABLE upgrade_020_cookie (x);
DROP TABLE upgrade_020_cookie;
PRAGMA writable_schema = RESET;
