-- The entries of the current list; created empty at every start.
-- A table left behind by a run that did not end normally goes first.
DROP TABLE IF EXISTS "TempResult";
CREATE TABLE "TempResult" (
    "Place"      INTEGER,
    "Score"      VARCHAR(8),
    "StartOrder" INTEGER,
    "Round"      INTEGER,
    "Name"       VARCHAR(50),
    "TCode"      VARCHAR(9)
);
