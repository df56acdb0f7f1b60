-- The foreign-currency unit prices F00282 and F00301 hold eleven digits, a point and five decimals,
-- and a minus sign in front when the price is negative: 18 characters, one more than they had.
-- Only the length limit becomes looser, so the table's definition is edited in place (no row is
-- copied or touched); the two throw-away tables move the schema cookie on, so that every other
-- connection reads the new definition, and RESET reloads it on this one.
PRAGMA writable_schema = ON;
UPDATE sqlite_schema
   SET sql = replace(replace(sql,
           'F00282 VARCHAR(17) CHECK(length(F00282) <= 17)', 'F00282 VARCHAR(18) CHECK(length(F00282) <= 18)'),
           'F00301 VARCHAR(17) CHECK(length(F00301) <= 17)', 'F00301 VARCHAR(18) CHECK(length(F00301) <= 18)')
 WHERE type = 'table' AND name = 'T_Delivery';
CREATE TABLE upgrade_020_cookie (x);
DROP TABLE upgrade_020_cookie;
PRAGMA writable_schema = RESET;
-- A T_Delivery whose definition did not read as expected is refused whole instead of left
-- half-upgraded (a file without the table, such as one the database tool writes for a test, passes).
CREATE TEMP TABLE upgrade_020_check (ok INTEGER CHECK(ok = 1));
INSERT INTO upgrade_020_check
SELECT NOT EXISTS (SELECT 1 FROM sqlite_schema
                    WHERE type = 'table' AND name = 'T_Delivery'
                      AND NOT (instr(sql, 'CHECK(length(F00282) <= 18)') > 0
                               AND instr(sql, 'CHECK(length(F00301) <= 18)') > 0));
DROP TABLE upgrade_020_check;
