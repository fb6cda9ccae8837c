-- Contribution bracket tables of the payroll database QUILLBANK.mdb.
--
-- Column types carry their Jet names (TEXT(n), SHORT, LONG, CURRENCY, DOUBLE,
-- DATETIME, YESNO); the database layer maps a column's field type from its
-- declared type. Stored values: SHORT and CURRENCY as integers (whole
-- dollars), DOUBLE as reals, TEXT as UTF-8, DATETIME as local time text
-- 'YYYY-MM-DD HH:MM:SS.SSS'.
--
-- Every table has BUILD_TIME, stamped when a row is written, and MEMO, a free
-- note of the payroll office that the bracket data files do not carry: a row
-- inserted without it gets the empty default.

-- Labour insurance grades, full-time employees.
CREATE TABLE PER_LABORAMT (
  GRADE      SHORT NOT NULL PRIMARY KEY,  -- grade number, from 1
  SAL_FROM   CURRENCY NOT NULL,           -- monthly salary from
  SAL_TO     CURRENCY,                    -- monthly salary to; NULL for the top grade
  INS_AMT    CURRENCY NOT NULL,           -- insured salary
  EMP_AMT    CURRENCY NOT NULL,           -- employee's monthly premium
  COMP_AMT   CURRENCY NOT NULL,           -- employer's monthly premium
  MEMO       TEXT(40) DEFAULT '',
  BUILD_TIME DATETIME
);

-- Labour insurance grades open to part-time employees.
CREATE TABLE PER_LABORAMT2 (
  GRADE      SHORT NOT NULL PRIMARY KEY,
  SAL_FROM   CURRENCY NOT NULL,
  SAL_TO     CURRENCY,
  INS_AMT    CURRENCY NOT NULL,
  EMP_AMT    CURRENCY NOT NULL,
  COMP_AMT   CURRENCY NOT NULL,
  MEMO       TEXT(40) DEFAULT '',
  BUILD_TIME DATETIME
);

-- National health insurance grades: the employee's share for the insured
-- alone and with one, two, three (or more) dependants, and the employer's.
CREATE TABLE PER_HEALTHAMT (
  GRADE      SHORT NOT NULL PRIMARY KEY,
  SAL_FROM   CURRENCY NOT NULL,
  SAL_TO     CURRENCY,
  INS_AMT    CURRENCY NOT NULL,           -- insured amount
  EMP_AMT0   CURRENCY NOT NULL,           -- insured alone
  EMP_AMT1   CURRENCY NOT NULL,           -- with 1 dependant
  EMP_AMT2   CURRENCY NOT NULL,           -- with 2 dependants
  EMP_AMT3   CURRENCY NOT NULL,           -- with 3 or more dependants
  COMP_AMT   CURRENCY NOT NULL,           -- employer's share
  MEMO       TEXT(40) DEFAULT '',
  BUILD_TIME DATETIME
);

-- National health insurance premiums by grade and number of dependants, one
-- row per pair: the lookup the monthly payroll run does for each employee.
CREATE TABLE PER_HEALTHAMT2 (
  GRADE      SHORT NOT NULL,
  DEP_CNT    SHORT NOT NULL,              -- dependants counted, 0 to 3
  INS_AMT    CURRENCY NOT NULL,
  PERSONS    SHORT NOT NULL,              -- persons paid for: 1 + DEP_CNT
  EMP_AMT    CURRENCY NOT NULL,           -- employee pays for all persons
  COMP_AMT   CURRENCY NOT NULL,
  PREM_RATE  DOUBLE NOT NULL,             -- premium rate, e.g. 0.0517
  MEMO       TEXT(40) DEFAULT '',
  BUILD_TIME DATETIME,
  PRIMARY KEY (GRADE, DEP_CNT)
);

-- Labour pension contribution grades with the employer's contribution.
CREATE TABLE PER_PENSION (
  GRADE      SHORT NOT NULL PRIMARY KEY,
  SAL_FROM   CURRENCY NOT NULL,           -- monthly wage from
  SAL_TO     CURRENCY,
  PEN_WAGE   CURRENCY NOT NULL,           -- contribution wage
  COMP_RATE  DOUBLE NOT NULL,             -- employer's rate, 0.06
  COMP_AMT   CURRENCY NOT NULL,           -- employer's monthly contribution
  MEMO       TEXT(40) DEFAULT '',
  BUILD_TIME DATETIME
);
