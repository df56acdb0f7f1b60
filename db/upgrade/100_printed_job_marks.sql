-- The print jobs whose history is written, each by the mark of its note in hand-over (a random
-- identity the clerk's note of the job holds): written in the transaction of the job's history rows
-- and printed dates, deleted once the note is gone. A note left by a killed run names a job that was
-- recorded exactly when its mark is here, whoever printed the same rows since and whatever the clock said.
CREATE TABLE IF NOT EXISTS T_PrintedJob (
    Mark VARCHAR(36) NOT NULL PRIMARY KEY CHECK(length(Mark) <= 36)
);
