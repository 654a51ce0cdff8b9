-- The Jet functions for PostgreSQL, under the names the PostgreSQL printer of the translator
-- emits. Created in every account-set and registry database (the copy into PostgreSQL runs this
-- script). They follow the SQLite functions of jet_functions.cpp value for value: the same Jet/VBA
-- semantics on the values this system stores, with the same decisions where Jet leaves room
-- (True is 1, positions count characters, Round on the binary double, Format rounding ties away
-- from zero on the 15-digit decimal text, dates only from date texts and serials, ...).
--
-- Types: a date-time is `timestamp` (stored to the second), yes/no a smallint 0/1, text `text` or
-- `citext`, numbers integer, bigint, double precision or numeric. A Jet function takes whatever
-- value comes, so each public function has one overload per kind of argument: text (the form in
-- which untyped literals and parameters arrive), double precision (numeric and smallint values
-- reach it through PostgreSQL's own casts), integer and bigint where whole numbers behave apart,
-- and timestamp where a date may come. The overloads convert and call one implementation. Names
-- ending in "_" are helpers no statement of the translator calls.
--
-- The script may run again on a database that has it (CREATE OR REPLACE throughout).

-- ------------------------------------------------------------------------------------------
-- Numbers as text, text as numbers

-- Jet's CStr of a double: 15 significant digits, no trailing zeros, exponent form beyond them or
-- below 1E-04 ("1E+20", "1.5E-05"); -0 is "0". With extra_float_digits 0 PostgreSQL writes a
-- double as printf's %.15g does, which is that form with a small "e".
CREATE OR REPLACE FUNCTION jet_numtext_(v double precision) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE SET extra_float_digits = 0 AS $$
    SELECT CASE WHEN v = 0 THEN '0'
                WHEN v = 'Infinity'::float8 THEN '1.#INF'
                WHEN v = '-Infinity'::float8 OR v = 'NaN'::float8 THEN '-1.#INF'
                ELSE replace(v::text, 'e', 'E') END
$$;

CREATE OR REPLACE FUNCTION jet_cstr(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT v $$;
CREATE OR REPLACE FUNCTION jet_cstr(v double precision) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT jet_numtext_(v) $$;
CREATE OR REPLACE FUNCTION jet_cstr(v integer) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT v::text $$;
CREATE OR REPLACE FUNCTION jet_cstr(v bigint) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT v::text $$;
-- A stored date-time is its text "YYYY-MM-DD HH:MM:SS", as SQLite holds it.
CREATE OR REPLACE FUNCTION jet_cstr(v timestamp) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT to_char(v, 'YYYY-MM-DD HH24:MI:SS') $$;

-- "&H..." and "&O..." integers as VB reads them: the smallest of Integer and Long that holds the
-- bits (&HFFFF is -1, &H10000 65536). `rest` is what follows the "&". Null beyond 32 bits.
CREATE OR REPLACE FUNCTION jet_radix_(rest text) RETURNS double precision
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    base integer := 8;
    value bigint := 0;
    i integer := 1;
    c text;
    digit integer;
BEGIN
    IF substr(rest, 1, 1) IN ('H', 'h') THEN
        base := 16; i := 2;
    ELSIF substr(rest, 1, 1) IN ('O', 'o') THEN
        i := 2;
    END IF;
    WHILE i <= length(rest) LOOP
        c := substr(rest, i, 1);
        digit := CASE WHEN c BETWEEN '0' AND '9' THEN ascii(c) - 48
                      WHEN base = 16 AND c BETWEEN 'a' AND 'f' THEN ascii(c) - 87
                      WHEN base = 16 AND c BETWEEN 'A' AND 'F' THEN ascii(c) - 55
                      ELSE -1 END;
        EXIT WHEN digit < 0 OR digit >= base;
        value := value * base + digit;
        IF value > 4294967295 THEN
            RETURN NULL;
        END IF;
        i := i + 1;
    END LOOP;
    IF value <= 65535 THEN
        RETURN CASE WHEN value >= 32768 THEN value - 65536 ELSE value END;
    END IF;
    RETURN CASE WHEN value >= 2147483648 THEN value - 4294967296 ELSE value END;
END
$$;

-- How many characters jet_radix_ reads of `rest` (the letter included): the whole text must go.
CREATE OR REPLACE FUNCTION jet_radix_length_(rest text) RETURNS integer
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT length(coalesce(substring(rest FROM '^(?:[Hh][0-9A-Fa-f]*|[Oo]?[0-7]*)'), ''))
$$;

-- A text Jet converts to a number (CDbl, IsNumeric, arithmetic): blanks around it, a sign, digits
-- with "," grouping after the first digit, a decimal point, an exponent with E or D, or "&H"/"&O"
-- integers. Null when the text is not numeric.
CREATE OR REPLACE FUNCTION jet_numeric_text_(t text) RETURNS double precision
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    s text := btrim(t, E' \t');
    m text[];
BEGIN
    IF s = '' THEN
        RETURN NULL;
    END IF;
    IF substr(s, 1, 1) = '&' THEN
        IF length(s) < 2 OR jet_radix_length_(substr(s, 2)) <> length(s) - 1 THEN
            RETURN NULL;
        END IF;
        RETURN jet_radix_(substr(s, 2));
    END IF;
    m := regexp_match(s, '^([+-]?)([0-9][0-9,]*)?(\.[0-9]*)?(?:[eEdD]([+-]?[0-9]+))?$');
    IF m IS NULL OR (coalesce(m[2], '') = '' AND length(coalesce(m[3], '')) < 2) THEN
        RETURN NULL;
    END IF;
    BEGIN
        RETURN (m[1] || coalesce(replace(m[2], ',', ''), '') || CASE WHEN coalesce(m[2], '') = '' THEN '0' ELSE '' END
                || coalesce(m[3], '') || coalesce('e' || m[4], ''))::double precision;
    EXCEPTION WHEN numeric_value_out_of_range OR invalid_text_representation THEN
        RETURN NULL;
    END;
END
$$;

-- A number argument of function `fn`: numeric text read as Jet does, anything else a mismatch.
CREATE OR REPLACE FUNCTION jet_number_(t text, fn text) RETURNS double precision
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    v double precision;
BEGIN
    IF t IS NULL THEN
        RETURN NULL;
    END IF;
    v := jet_numeric_text_(t);
    IF v IS NULL THEN
        RAISE EXCEPTION '%: Type mismatch', fn USING ERRCODE = '22000';
    END IF;
    RETURN v;
END
$$;

-- Round half to even, as CInt, CLng, Round and the integer operators do.
CREATE OR REPLACE FUNCTION jet_round_even_(v double precision) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT CASE WHEN v - floor(v) > 0.5 THEN floor(v) + 1
                WHEN v - floor(v) < 0.5 THEN floor(v)
                WHEN mod(floor(v)::numeric, 2) = 0 THEN floor(v)
                ELSE floor(v) + 1 END
$$;

-- A whole-number argument: doubles rounded half to even; Overflow outside low..high.
CREATE OR REPLACE FUNCTION jet_whole_range_(v double precision, low double precision, high double precision, fn text)
RETURNS bigint LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    r double precision;
BEGIN
    IF v IS NULL THEN
        RETURN NULL;
    END IF;
    r := jet_round_even_(v);
    IF NOT (r >= low AND r <= high) THEN
        RAISE EXCEPTION '%: Overflow', fn USING ERRCODE = '22003';
    END IF;
    RETURN r::bigint;
END
$$;

-- Any whole number of 64 bits.
CREATE OR REPLACE FUNCTION jet_whole_(v double precision, fn text) RETURNS bigint
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT jet_whole_range_(v, -9.2e18, 9.2e18, fn) $$;

-- ------------------------------------------------------------------------------------------
-- Dates

-- Any date text the system accepts, as the server's date parser reads it: "2005-03-07",
-- "2005-3-7", "2005/03/07", with a time "13:45[:00[.fff]]" after a blank or "T", "2005年3月7日",
-- a 12-hour time with AM/PM, a time alone (on 1899-12-30). Null when it is not a date.
CREATE OR REPLACE FUNCTION jet_date_text_(t text) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    s text := btrim(t, E' \t');
    d text[];
    tm text[];
    y integer := 1899; mo integer := 12; dy integer := 30;
    h integer := 0; mi integer := 0; se integer := 0;
    time_text text;
BEGIN
    d := regexp_match(s, '^([0-9]{4})(?:年([0-9]{1,2})月([0-9]{1,2})日|([-/])([0-9]{1,2})\4([0-9]{1,2}))(.*)$');
    IF d IS NOT NULL THEN
        y := d[1]::integer;
        mo := coalesce(d[2], d[5])::integer;
        dy := coalesce(d[3], d[6])::integer;
        IF y < 100 OR mo < 1 OR mo > 12 OR dy < 1
           OR dy > extract(day FROM make_date(y, mo, 1) + interval '1 month' - interval '1 day') THEN
            RETURN NULL;
        END IF;
        IF d[7] = '' THEN
            RETURN make_timestamp(y, mo, dy, 0, 0, 0);
        END IF;
        IF substr(d[7], 1, 1) = 'T' THEN
            time_text := substr(d[7], 2);
        ELSIF substr(d[7], 1, 1) IN (' ', E'\t') THEN
            time_text := ltrim(d[7], E' \t');
        ELSE
            RETURN NULL;
        END IF;
    ELSE
        time_text := s;
    END IF;
    tm := regexp_match(time_text, '^([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2})(?:\.[0-9]*)?)?[ \t]*([AaPp][Mm])?$');
    IF tm IS NULL THEN
        RETURN NULL;
    END IF;
    h := tm[1]::integer;
    mi := tm[2]::integer;
    se := coalesce(tm[3], '0')::integer;
    IF tm[4] IS NOT NULL THEN
        IF h < 1 OR h > 12 THEN
            RETURN NULL;
        END IF;
        h := h % 12 + CASE WHEN upper(tm[4]) = 'PM' THEN 12 ELSE 0 END;
    END IF;
    IF h > 23 OR mi > 59 OR se > 59 THEN
        RETURN NULL;
    END IF;
    RETURN make_timestamp(y, mo, dy, h, mi, se);
END
$$;

-- A Jet date serial (days since 1899-12-30, the fraction the time of day, counting forwards
-- even before day 0) to the second; null outside 100-01-01 .. 9999-12-31.
CREATE OR REPLACE FUNCTION jet_date_serial_(v double precision) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    whole double precision;
    seconds bigint;
    result timestamp;
BEGIN
    IF v = 'NaN'::float8 OR v < -657435.0 OR v > 2958466.0 THEN
        RETURN NULL;
    END IF;
    whole := trunc(v);
    seconds := whole::bigint * 86400 + floor(abs(v - whole) * 86400 + 0.5)::bigint;
    result := timestamp '1899-12-30 00:00:00' + make_interval(secs => seconds);
    IF extract(year FROM result) < 100 OR extract(year FROM result) > 9999 THEN
        RETURN NULL;
    END IF;
    RETURN result;
END
$$;

-- The serial of a date-time (the number a date formats as).
CREATE OR REPLACE FUNCTION jet_serial_(v timestamp) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT CASE WHEN v::date >= date '1899-12-30'
                THEN (v::date - date '1899-12-30') + extract(epoch FROM v::time)::float8 / 86400
                ELSE (v::date - date '1899-12-30') - extract(epoch FROM v::time)::float8 / 86400 END
$$;

-- A date argument of `fn`: a date text, or a serial; a mismatch or "date out of range" otherwise.
CREATE OR REPLACE FUNCTION jet_dateof_(t text, fn text) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    r timestamp;
BEGIN
    IF t IS NULL THEN
        RETURN NULL;
    END IF;
    r := jet_date_text_(t);
    IF r IS NULL THEN
        RAISE EXCEPTION '%: Type mismatch', fn USING ERRCODE = '22000';
    END IF;
    RETURN r;
END
$$;
CREATE OR REPLACE FUNCTION jet_dateof_(v double precision, fn text) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    r timestamp;
BEGIN
    IF v IS NULL THEN
        RETURN NULL;
    END IF;
    r := jet_date_serial_(v);
    IF r IS NULL THEN
        RAISE EXCEPTION '%: date out of range', fn USING ERRCODE = '22008';
    END IF;
    RETURN r;
END
$$;

CREATE OR REPLACE FUNCTION jet_dateof_(v timestamp, fn text) RETURNS timestamp
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT v $$;

-- A date result: Jet's range only.
CREATE OR REPLACE FUNCTION jet_date_result_(v timestamp, fn text) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
    IF v IS NOT NULL AND (v < timestamp '0100-01-01 00:00:00' OR v >= timestamp '10000-01-01 00:00:00') THEN
        RAISE EXCEPTION '%: date out of range', fn USING ERRCODE = '22008';
    END IF;
    RETURN v;
END
$$;

-- CDate: a date-time, or Null for what is no date.
CREATE OR REPLACE FUNCTION jet_cdate(v timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT v $$;
CREATE OR REPLACE FUNCTION jet_cdate(v text) RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT jet_date_text_(v) $$;
CREATE OR REPLACE FUNCTION jet_cdate(v double precision) RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT jet_date_serial_(v) $$;

-- Now, Date and Time read the database server's clock, one clock for every server in front of
-- it. A session may fix it (the setting zq.clock, "YYYY-MM-DD HH:MM:SS") for tests.
CREATE OR REPLACE FUNCTION jet_now() RETURNS timestamp LANGUAGE sql VOLATILE PARALLEL SAFE AS $$
    SELECT coalesce(nullif(current_setting('zq.clock', true), '')::timestamp,
                    date_trunc('second', clock_timestamp()::timestamp))
$$;
CREATE OR REPLACE FUNCTION jet_date() RETURNS timestamp LANGUAGE sql VOLATILE PARALLEL SAFE AS $$
    SELECT date_trunc('day', jet_now())
$$;
CREATE OR REPLACE FUNCTION jet_time() RETURNS timestamp LANGUAGE sql VOLATILE PARALLEL SAFE AS $$
    SELECT timestamp '1899-12-30 00:00:00' + jet_now()::time
$$;

CREATE OR REPLACE FUNCTION jet_year(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT extract(year FROM v)::integer $$;
CREATE OR REPLACE FUNCTION jet_month(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT extract(month FROM v)::integer $$;
CREATE OR REPLACE FUNCTION jet_day(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT extract(day FROM v)::integer $$;
CREATE OR REPLACE FUNCTION jet_hour(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT extract(hour FROM v)::integer $$;
CREATE OR REPLACE FUNCTION jet_minute(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT extract(minute FROM v)::integer $$;
CREATE OR REPLACE FUNCTION jet_second(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT floor(extract(second FROM v))::integer $$;

-- 1 for Sunday ... 7 for Saturday, counted from `first_day` (1 Sunday .. 7 Saturday).
CREATE OR REPLACE FUNCTION jet_weekday_of_(v timestamp, first_day integer) RETURNS integer
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT ((extract(dow FROM v)::integer + 1) - first_day + 7) % 7 + 1
$$;

-- An optional setting of 0..highest, 0 meaning the default 1 (firstdayofweek, firstweekofyear).
CREATE OR REPLACE FUNCTION jet_setting_(v double precision, highest integer, fn text) RETURNS integer
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    n bigint := jet_whole_(v, fn);
BEGIN
    IF n IS NULL THEN
        RETURN NULL;
    END IF;
    IF n < 0 OR n > highest THEN
        RAISE EXCEPTION '%: Invalid procedure call or argument', fn USING ERRCODE = '22023';
    END IF;
    RETURN CASE WHEN n = 0 THEN 1 ELSE n::integer END;
END
$$;

CREATE OR REPLACE FUNCTION jet_weekday(v timestamp, first_day double precision DEFAULT 1) RETURNS integer
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT jet_weekday_of_(v, jet_setting_(first_day, 7, 'jet_weekday'))
$$;

-- The week of the year: week 1 holds January 1 (first_week 1), is the first with four days (2)
-- or the first full week (3).
CREATE OR REPLACE FUNCTION jet_week_of_year_(v timestamp, first_day integer, first_week integer) RETURNS integer
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    y integer := extract(year FROM v)::integer;
    dy date := v::date;
    jan1 date;
    jan1_weekday integer;
    week integer;
BEGIN
    FOR guard IN 1..2 LOOP
        jan1 := make_date(y, 1, 1);
        jan1_weekday := jet_weekday_of_(jan1::timestamp, first_day);
        week := (dy - jan1 + jan1_weekday - 1) / 7 + 1;
        IF NOT (first_week = 1 OR (first_week = 2 AND jan1_weekday <= 4) OR (first_week = 3 AND jan1_weekday = 1)) THEN
            week := week - 1;
        END IF;
        IF week > 0 THEN
            RETURN week;
        END IF;
        y := y - 1;
        dy := jan1 - 1;
    END LOOP;
    RETURN 1;
END
$$;

-- The interval letters of DateAdd, DateDiff and DatePart (blanks ignored, any case).
CREATE OR REPLACE FUNCTION jet_interval_(t text, fn text) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    k text := lower(replace(t, ' ', ''));
BEGIN
    IF t IS NULL THEN
        RETURN NULL;
    END IF;
    IF k IN ('yyyy', 'q', 'm', 'y', 'd', 'w', 'ww', 'h', 'n', 's') THEN
        RETURN k;
    END IF;
    RAISE EXCEPTION '%: unknown interval "%"', fn, substr(t, 1, 40) USING ERRCODE = '22023';
END
$$;

CREATE OR REPLACE FUNCTION jet_add_months_(v timestamp, months bigint) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    total bigint := extract(year FROM v)::bigint * 12 + extract(month FROM v)::bigint - 1 + months;
    y bigint := floor(total / 12.0);
    m integer := (total - y * 12)::integer + 1;
    last_day integer;
BEGIN
    IF y < 100 OR y > 9999 THEN
        RAISE EXCEPTION 'jet_dateadd: date out of range' USING ERRCODE = '22008';
    END IF;
    last_day := extract(day FROM make_date(y::integer, m, 1) + interval '1 month' - interval '1 day')::integer;
    RETURN make_timestamp(y::integer, m, least(extract(day FROM v)::integer, last_day), 0, 0, 0) + v::time;
END
$$;

CREATE OR REPLACE FUNCTION jet_dateadd(unit text, amount double precision, v timestamp) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    k text := jet_interval_(unit, 'jet_dateadd');
    whole bigint;
    seconds bigint;
    secs_from_day0 bigint;
BEGIN
    IF amount = 'NaN'::float8 OR abs(amount) > 1e11 THEN
        RAISE EXCEPTION 'jet_dateadd: date out of range' USING ERRCODE = '22008';
    END IF;
    whole := trunc(amount)::bigint;
    IF k = 'yyyy' THEN
        RETURN jet_add_months_(v, whole * 12);
    ELSIF k = 'q' THEN
        RETURN jet_add_months_(v, whole * 3);
    ELSIF k = 'm' THEN
        RETURN jet_add_months_(v, whole);
    ELSIF k = 'ww' THEN
        seconds := whole * 7 * 86400;
    ELSIF k IN ('y', 'd', 'w') THEN
        seconds := round((amount * 86400.0)::numeric)::bigint;
    ELSIF k = 'h' THEN
        seconds := round((amount * 3600.0)::numeric)::bigint;
    ELSIF k = 'n' THEN
        seconds := round((amount * 60.0)::numeric)::bigint;
    ELSE
        seconds := round(amount::numeric)::bigint;
    END IF;
    -- Seconds on a straight line from 1899-12-30, so the day before day 0 is plain subtraction.
    secs_from_day0 := ((v::date - date '1899-12-30')::bigint * 86400 + extract(epoch FROM v::time)::bigint) + seconds;
    IF secs_from_day0 < -657434::bigint * 86400 OR secs_from_day0 >= 2958466::bigint * 86400 THEN
        RAISE EXCEPTION 'jet_dateadd: date out of range' USING ERRCODE = '22008';
    END IF;
    RETURN timestamp '1899-12-30 00:00:00' + make_interval(secs => secs_from_day0);
END
$$;

CREATE OR REPLACE FUNCTION jet_floor_div_(a bigint, b bigint) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT floor(a::numeric / b)::bigint
$$;

CREATE OR REPLACE FUNCTION jet_linear_seconds_(v timestamp) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT (v::date - date '1899-12-30')::bigint * 86400 + extract(epoch FROM v::time)::bigint
$$;

CREATE OR REPLACE FUNCTION jet_datediff(unit text, a timestamp, b timestamp, first_day double precision DEFAULT 1,
                                        first_week double precision DEFAULT 1) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    k text := jet_interval_(unit, 'jet_datediff');
    fd integer := jet_setting_(first_day, 7, 'jet_datediff');
    fw integer := jet_setting_(first_week, 3, 'jet_datediff');
    day_a bigint := a::date - date '1899-12-30';
    day_b bigint := b::date - date '1899-12-30';
    ya integer := extract(year FROM a)::integer;
    yb integer := extract(year FROM b)::integer;
    ma integer := extract(month FROM a)::integer;
    mb integer := extract(month FROM b)::integer;
BEGIN
    RETURN CASE k
        WHEN 'yyyy' THEN yb - ya
        WHEN 'q' THEN (yb * 4 + (mb - 1) / 3) - (ya * 4 + (ma - 1) / 3)
        WHEN 'm' THEN (yb * 12 + mb) - (ya * 12 + ma)
        WHEN 'y' THEN day_b - day_a
        WHEN 'd' THEN day_b - day_a
        WHEN 'w' THEN trunc((day_b - day_a) / 7.0)::bigint
        WHEN 'ww' THEN jet_floor_div_(day_b - fd, 7) - jet_floor_div_(day_a - fd, 7)
        WHEN 'h' THEN jet_floor_div_(jet_linear_seconds_(b), 3600) - jet_floor_div_(jet_linear_seconds_(a), 3600)
        WHEN 'n' THEN jet_floor_div_(jet_linear_seconds_(b), 60) - jet_floor_div_(jet_linear_seconds_(a), 60)
        ELSE jet_linear_seconds_(b) - jet_linear_seconds_(a) END;
END
$$;

CREATE OR REPLACE FUNCTION jet_datepart(unit text, v timestamp, first_day double precision DEFAULT 1,
                                        first_week double precision DEFAULT 1) RETURNS integer
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    k text := jet_interval_(unit, 'jet_datepart');
    fd integer := jet_setting_(first_day, 7, 'jet_datepart');
    fw integer := jet_setting_(first_week, 3, 'jet_datepart');
BEGIN
    RETURN CASE k
        WHEN 'yyyy' THEN extract(year FROM v)::integer
        WHEN 'q' THEN (extract(month FROM v)::integer - 1) / 3 + 1
        WHEN 'm' THEN extract(month FROM v)::integer
        WHEN 'y' THEN extract(doy FROM v)::integer
        WHEN 'd' THEN extract(day FROM v)::integer
        WHEN 'w' THEN jet_weekday_of_(v, fd)
        WHEN 'ww' THEN jet_week_of_year_(v, fd, fw)
        WHEN 'h' THEN extract(hour FROM v)::integer
        WHEN 'n' THEN extract(minute FROM v)::integer
        ELSE floor(extract(second FROM v))::integer END;
END
$$;

CREATE OR REPLACE FUNCTION jet_dateserial(y double precision, m double precision, d double precision) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    yy bigint := jet_whole_(y, 'jet_dateserial');
    mm bigint := jet_whole_(m, 'jet_dateserial');
    dd bigint := jet_whole_(d, 'jet_dateserial');
    months bigint;
    first_year bigint;
    result timestamp;
BEGIN
    -- The arguments are VB Integers.
    IF yy NOT BETWEEN -32768 AND 32767 OR mm NOT BETWEEN -32768 AND 32767 OR dd NOT BETWEEN -32768 AND 32767 THEN
        RAISE EXCEPTION 'jet_dateserial: Overflow' USING ERRCODE = '22003';
    END IF;
    IF yy BETWEEN 0 AND 29 THEN
        yy := yy + 2000;
    ELSIF yy BETWEEN 30 AND 99 THEN
        yy := yy + 1900;
    END IF;
    -- Month and day overflow into the next unit: month 13 is January of the next year, day 0
    -- the last day of the month before.
    months := yy * 12 + (mm - 1);
    first_year := jet_floor_div_(months, 12);
    IF first_year < 1 OR first_year > 20000 THEN
        RAISE EXCEPTION 'jet_dateserial: date out of range' USING ERRCODE = '22008';
    END IF;
    result := (make_date(first_year::integer, (months - first_year * 12)::integer + 1, 1) + (dd - 1)::integer)::timestamp;
    RETURN jet_date_result_(result, 'jet_dateserial');
END
$$;

CREATE OR REPLACE FUNCTION jet_datevalue(v timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT date_trunc('day', v) $$;

-- ------------------------------------------------------------------------------------------
-- Format

-- A number as decimal digits: value = 0.d1d2d3... x 10^point; digits without leading or
-- trailing zeros, empty for zero. From a double's 15 significant digits, or an integer's all.
CREATE OR REPLACE FUNCTION jet_decimal_(v double precision, OUT digits text, OUT point integer)
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE SET extra_float_digits = 0 AS $$
DECLARE
    t text;
    m text[];
    whole text;
BEGIN
    digits := '';
    point := 0;
    IF v = 0 OR v IN ('Infinity'::float8, '-Infinity'::float8, 'NaN'::float8) THEN
        RETURN;
    END IF;
    t := abs(v)::text;
    m := regexp_match(t, '^([0-9]*)\.?([0-9]*)(?:e([+-][0-9]+))?$');
    whole := m[1];
    digits := m[1] || m[2];
    point := length(whole) + coalesce(m[3]::integer, 0);
    WHILE substr(digits, 1, 1) = '0' LOOP
        digits := substr(digits, 2);
        point := point - 1;
    END LOOP;
    digits := rtrim(digits, '0');
END
$$;

CREATE OR REPLACE FUNCTION jet_decimal_(v bigint, OUT digits text, OUT point integer)
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
BEGIN
    digits := ltrim(v::text, '-');
    point := length(digits);
    IF v = 0 THEN
        digits := '';
        point := 0;
    END IF;
    digits := rtrim(digits, '0');
END
$$;

-- Splits a format at ";" outside quotes and escapes.
CREATE OR REPLACE FUNCTION jet_format_sections_(fmt text) RETURNS text[]
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    sections text[] := '{}';
    start integer := 1;
    i integer := 1;
    n integer := length(fmt);
    c text;
    close integer;
BEGIN
    WHILE i <= n LOOP
        c := substr(fmt, i, 1);
        IF c = '"' THEN
            close := strpos(substr(fmt, i + 1), '"');
            i := CASE WHEN close = 0 THEN n ELSE i + close END;
        ELSIF c = '\' THEN
            i := i + 1;
        ELSIF c = ';' THEN
            sections := sections || substr(fmt, start, i - start);
            start := i + 1;
        END IF;
        i := i + 1;
    END LOOP;
    RETURN sections || substr(fmt, start);
END
$$;

-- The literal of a format at character `i`: a quoted text, an escaped character or any other
-- character; `next` is the character after it.
CREATE OR REPLACE FUNCTION jet_format_literal_(fmt text, i integer, OUT literal text, OUT next integer)
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    close integer;
BEGIN
    IF substr(fmt, i, 1) = '"' THEN
        close := strpos(substr(fmt, i + 1), '"');
        IF close = 0 THEN
            literal := substr(fmt, i + 1);
            next := length(fmt) + 1;
        ELSE
            literal := substr(fmt, i + 1, close - 1);
            next := i + close + 1;
        END IF;
    ELSIF substr(fmt, i, 1) = '\' THEN
        literal := substr(fmt, i + 1, 1);
        next := i + 2;
    ELSE
        literal := substr(fmt, i, 1);
        next := i + 1;
    END IF;
END
$$;

-- Renders a number with one section of a number pattern ("#,##0.00", "0%", "0.00E+00",
-- literals in quotes or after "\"). `digits`/`point` as jet_decimal_ gives them; `minus` writes
-- the sign.
CREATE OR REPLACE FUNCTION jet_render_number_(fmt text, digits text, point integer, minus boolean) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    -- Parts of each place: kind 'Z' (0), 'H' (#), 'L' (literal, with its text), 'C' (comma).
    int_kinds text[] := '{}'; int_texts text[] := '{}';
    frac_kinds text[] := '{}'; frac_texts text[] := '{}';
    exp_kinds text[] := '{}'; exp_texts text[] := '{}';
    place text := 'int';
    has_point boolean := false;
    grouping boolean := false;
    has_exponent boolean := false;
    exponent_signed boolean := false;
    exponent_letter text := 'E';
    thousands_scale integer := 0;
    percent_count integer := 0;
    i integer := 1;
    n integer := length(fmt);
    c text;
    lit text;
    kinds text[]; texts text[];
    k integer;
    placeholder_follows boolean;
    int_placeholders integer := 0; min_int integer := 0;
    frac_placeholders integer := 0; min_frac integer := 0;
    exponent integer := 0;
    keep integer;
    up boolean;
    j integer;
    int_text text;
    frac_text text;
    out text := '';
    first_ph integer; last_ph integer;
    interleaved boolean;
    remaining text;
    pieces text[];
    next_digit integer;
    grouped text;
    exp_text text;
    min_exp integer := 0;
BEGIN
    -- Parse the pattern into its places.
    WHILE i <= n LOOP
        c := substr(fmt, i, 1);
        lit := NULL;
        IF c IN ('0', '#') THEN
            kinds := ARRAY[CASE WHEN c = '0' THEN 'Z' ELSE 'H' END]; texts := ARRAY[''];
            i := i + 1;
        ELSIF c = '.' AND place = 'int' THEN
            has_point := true; place := 'frac'; i := i + 1; CONTINUE;
        ELSIF c = ',' THEN
            i := i + 1;
            IF place <> 'int' THEN CONTINUE; END IF;
            kinds := ARRAY['C']; texts := ARRAY[''];
        ELSIF c IN ('E', 'e') AND i < n AND substr(fmt, i + 1, 1) IN ('+', '-') AND place <> 'exp' THEN
            has_exponent := true; exponent_letter := c; exponent_signed := substr(fmt, i + 1, 1) = '+';
            place := 'exp'; i := i + 2; CONTINUE;
        ELSIF c = '%' THEN
            percent_count := percent_count + 1; lit := '%'; i := i + 1;
        ELSE
            SELECT l.literal, l.next INTO lit, i FROM jet_format_literal_(fmt, i) AS l;
        END IF;
        IF lit IS NOT NULL THEN
            kinds := ARRAY['L']; texts := ARRAY[lit];
        END IF;
        IF place = 'int' THEN
            IF kinds[1] = 'L' AND cardinality(int_kinds) > 0 AND int_kinds[cardinality(int_kinds)] = 'L' THEN
                int_texts[cardinality(int_texts)] := int_texts[cardinality(int_texts)] || texts[1];
            ELSE
                int_kinds := int_kinds || kinds; int_texts := int_texts || texts;
            END IF;
        ELSIF place = 'frac' THEN
            IF kinds[1] = 'L' AND cardinality(frac_kinds) > 0 AND frac_kinds[cardinality(frac_kinds)] = 'L' THEN
                frac_texts[cardinality(frac_texts)] := frac_texts[cardinality(frac_texts)] || texts[1];
            ELSE
                frac_kinds := frac_kinds || kinds; frac_texts := frac_texts || texts;
            END IF;
        ELSE
            IF kinds[1] = 'L' AND cardinality(exp_kinds) > 0 AND exp_kinds[cardinality(exp_kinds)] = 'L' THEN
                exp_texts[cardinality(exp_texts)] := exp_texts[cardinality(exp_texts)] || texts[1];
            ELSE
                exp_kinds := exp_kinds || kinds; exp_texts := exp_texts || texts;
            END IF;
        END IF;
    END LOOP;
    -- A comma with a digit placeholder after it groups thousands; commas after the last
    -- placeholder of the integer part divide by 1000 each.
    kinds := '{}'; texts := '{}';
    FOR k IN 1..cardinality(int_kinds) LOOP
        IF int_kinds[k] <> 'C' THEN
            kinds := kinds || int_kinds[k]; texts := texts || int_texts[k];
            CONTINUE;
        END IF;
        placeholder_follows := false;
        FOR j IN k + 1..cardinality(int_kinds) LOOP
            IF int_kinds[j] IN ('Z', 'H') THEN placeholder_follows := true; END IF;
        END LOOP;
        IF placeholder_follows THEN grouping := true; ELSE thousands_scale := thousands_scale + 1; END IF;
    END LOOP;
    int_kinds := kinds; int_texts := texts;

    IF digits <> '' THEN
        point := point + 2 * percent_count - 3 * thousands_scale;
    END IF;
    FOR k IN 1..cardinality(int_kinds) LOOP
        IF int_kinds[k] IN ('Z', 'H') THEN
            int_placeholders := int_placeholders + 1;
            IF int_kinds[k] = 'Z' OR min_int > 0 THEN min_int := min_int + 1; END IF;
        END IF;
    END LOOP;
    FOR k IN 1..cardinality(frac_kinds) LOOP
        IF frac_kinds[k] IN ('Z', 'H') THEN
            frac_placeholders := frac_placeholders + 1;
            IF frac_kinds[k] = 'Z' THEN min_frac := frac_placeholders; END IF;
        END IF;
    END LOOP;

    IF has_exponent AND digits <> '' THEN
        exponent := point - int_placeholders;
        point := int_placeholders;
    END IF;
    -- Round to the fraction's places, ties away from zero.
    keep := point + frac_placeholders;
    IF keep < length(digits) THEN
        IF keep < 0 THEN
            digits := '';
        ELSE
            up := substr(digits, keep + 1, 1) >= '5';
            digits := substr(digits, 1, keep);
            IF up THEN
                j := length(digits);
                WHILE j > 0 AND substr(digits, j, 1) = '9' LOOP
                    digits := overlay(digits PLACING '0' FROM j FOR 1);
                    j := j - 1;
                END LOOP;
                IF j = 0 THEN
                    digits := '1' || digits;
                    point := point + 1;
                ELSE
                    digits := overlay(digits PLACING chr(ascii(substr(digits, j, 1)) + 1) FROM j FOR 1);
                END IF;
            END IF;
            digits := rtrim(digits, '0');
        END IF;
    END IF;
    IF has_exponent AND digits <> '' AND point > int_placeholders THEN
        point := int_placeholders;
        exponent := exponent + 1;
    END IF;

    -- The digits before and after the point.
    int_text := '';
    IF digits <> '' AND point > 0 THEN
        int_text := rpad(substr(digits, 1, point), point, '0');
    END IF;
    IF length(int_text) < min_int THEN
        int_text := repeat('0', min_int - length(int_text)) || int_text;
    END IF;
    frac_text := '';
    FOR k IN 0..frac_placeholders - 1 LOOP
        frac_text := frac_text || CASE WHEN point + k >= 0 AND point + k < length(digits)
                                       THEN substr(digits, point + k + 1, 1) ELSE '0' END;
    END LOOP;
    WHILE length(frac_text) > min_frac AND right(frac_text, 1) = '0' LOOP
        frac_text := left(frac_text, -1);
    END LOOP;

    IF minus THEN out := '-'; END IF;
    -- The integer part.
    first_ph := NULL; last_ph := NULL;
    FOR k IN 1..cardinality(int_kinds) LOOP
        IF int_kinds[k] IN ('Z', 'H') THEN
            IF first_ph IS NULL THEN first_ph := k; END IF;
            last_ph := k;
        END IF;
    END LOOP;
    IF first_ph IS NULL THEN
        FOR k IN 1..cardinality(int_kinds) LOOP out := out || int_texts[k]; END LOOP;
        IF has_point OR has_exponent THEN out := out || int_text; END IF;
    ELSE
        interleaved := false;
        FOR k IN first_ph..last_ph LOOP
            IF int_kinds[k] = 'L' THEN interleaved := true; END IF;
        END LOOP;
        IF NOT interleaved OR grouping THEN
            FOR k IN 1..first_ph - 1 LOOP out := out || int_texts[k]; END LOOP;
            IF grouping THEN
                grouped := '';
                FOR k IN 1..length(int_text) LOOP
                    IF k > 1 AND (length(int_text) - k + 1) % 3 = 0 THEN grouped := grouped || ','; END IF;
                    grouped := grouped || substr(int_text, k, 1);
                END LOOP;
                out := out || grouped;
            ELSE
                out := out || int_text;
            END IF;
            FOR k IN first_ph..cardinality(int_kinds) LOOP
                IF int_kinds[k] = 'L' THEN out := out || int_texts[k]; END IF;
            END LOOP;
        ELSE
            -- Literals between the placeholders ("00-00"): the placeholders are filled from the
            -- right, the leftmost one taking whatever digits remain.
            remaining := int_text;
            pieces := '{}';
            FOR k IN REVERSE cardinality(int_kinds)..1 LOOP
                IF int_kinds[k] = 'L' THEN
                    pieces := pieces || int_texts[k];
                ELSIF k = first_ph THEN
                    pieces := pieces || remaining;
                    remaining := '';
                ELSIF remaining <> '' THEN
                    pieces := pieces || right(remaining, 1);
                    remaining := left(remaining, -1);
                END IF;
            END LOOP;
            FOR k IN REVERSE cardinality(pieces)..1 LOOP out := out || pieces[k]; END LOOP;
        END IF;
    END IF;
    IF has_point THEN out := out || '.'; END IF;
    next_digit := 1;
    FOR k IN 1..cardinality(frac_kinds) LOOP
        IF frac_kinds[k] = 'L' THEN
            out := out || frac_texts[k];
        ELSIF next_digit <= length(frac_text) THEN
            out := out || substr(frac_text, next_digit, 1);
            next_digit := next_digit + 1;
        END IF;
    END LOOP;
    IF has_exponent THEN
        out := out || exponent_letter;
        IF exponent < 0 THEN out := out || '-'; ELSIF exponent_signed THEN out := out || '+'; END IF;
        FOR k IN 1..cardinality(exp_kinds) LOOP
            IF exp_kinds[k] = 'Z' THEN min_exp := min_exp + 1; END IF;
        END LOOP;
        exp_text := abs(exponent)::text;
        IF length(exp_text) < min_exp THEN exp_text := repeat('0', min_exp - length(exp_text)) || exp_text; END IF;
        out := out || exp_text;
        FOR k IN 1..cardinality(exp_kinds) LOOP
            IF exp_kinds[k] = 'L' THEN out := out || exp_texts[k]; END IF;
        END LOOP;
    END IF;
    RETURN out;
END
$$;

-- A number with the sections of a pattern: one for all values, or positive;negative[;zero]. An
-- empty section falls back to the first, which then writes the minus sign itself.
CREATE OR REPLACE FUNCTION jet_format_number_(fmt text, digits text, point integer, negative boolean) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    sections text[] := jet_format_sections_(fmt);
    pattern text := sections[1];
    minus boolean := negative;
BEGIN
    IF digits = '' AND cardinality(sections) >= 3 AND sections[3] <> '' THEN
        pattern := sections[3];
    ELSIF negative AND cardinality(sections) >= 2 AND sections[2] <> '' THEN
        pattern := sections[2];
        minus := false;
    END IF;
    RETURN jet_render_number_(pattern, digits, point, minus);
END
$$;

-- The date tokens of a pattern: 'y' year-day, 'yy', 'yyyy', 'm', 'mm', 'mmm', 'mmmm' (months, or
-- minutes after an hour), 'd'..'dddddd', 'h', 'hh', 'n', 'nn', 's', 'ss', 'q', 'w', 'ww', 'c',
-- 'ttttt', 'AM/PM', 'am/pm', 'A/P', 'a/p', 'AMPM'; a literal is 'L' followed by its text.
CREATE OR REPLACE FUNCTION jet_date_tokens_(fmt text) RETURNS text[]
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    tokens text[] := '{}';
    i integer := 1;
    n integer := length(fmt);
    c text;
    run integer;
    token text;
    lit text;
    after_hour boolean := false;
BEGIN
    WHILE i <= n LOOP
        c := lower(substr(fmt, i, 1));
        run := 1;
        WHILE i + run <= n AND lower(substr(fmt, i + run, 1)) = c LOOP
            run := run + 1;
        END LOOP;
        token := NULL;
        IF c = 'y' THEN
            token := CASE WHEN run >= 4 THEN 'yyyy' WHEN run >= 2 THEN 'yy' ELSE 'y' END;
        ELSIF c = 'm' THEN
            IF after_hour AND run <= 2 THEN
                token := CASE WHEN run = 2 THEN 'nn' ELSE 'n' END;
            ELSE
                token := CASE WHEN run >= 4 THEN 'mmmm' WHEN run = 3 THEN 'mmm' WHEN run = 2 THEN 'mm' ELSE 'm' END;
            END IF;
        ELSIF c = 'd' THEN
            token := repeat('d', least(run, 6));
        ELSIF c IN ('h', 'n', 's') THEN
            token := CASE WHEN run >= 2 THEN c || c ELSE c END;
        ELSIF c = 'q' THEN
            token := 'q';
        ELSIF c = 'w' THEN
            token := CASE WHEN run >= 2 THEN 'ww' ELSE 'w' END;
        ELSIF c = 'c' THEN
            token := 'c';
        ELSIF c = 't' AND run >= 5 THEN
            token := 'ttttt';
        ELSIF lower(substr(fmt, i, 5)) = 'am/pm' THEN
            token := CASE WHEN substr(fmt, i, 1) = 'a' THEN 'am/pm' ELSE 'AM/PM' END;
        ELSIF lower(substr(fmt, i, 3)) = 'a/p' THEN
            token := CASE WHEN substr(fmt, i, 1) = 'a' THEN 'a/p' ELSE 'A/P' END;
        ELSIF lower(substr(fmt, i, 4)) = 'ampm' THEN
            token := 'AMPM';
        END IF;
        IF token IS NOT NULL THEN
            tokens := tokens || token;
            i := i + CASE WHEN token IN ('AM/PM', 'am/pm') THEN 5 WHEN token IN ('A/P', 'a/p') THEN 3
                          WHEN token = 'AMPM' THEN 4 WHEN token IN ('n', 'nn') AND c = 'm' THEN run
                          ELSE length(token) END;
            after_hour := token IN ('h', 'hh');
            CONTINUE;
        END IF;
        -- A literal: quoted text, an escaped character or any other character. It does not end
        -- an hour's reach over a following "m".
        SELECT l.literal, l.next INTO lit, i FROM jet_format_literal_(fmt, i) AS l;
        IF cardinality(tokens) > 0 AND substr(tokens[cardinality(tokens)], 1, 1) = 'L' THEN
            tokens[cardinality(tokens)] := tokens[cardinality(tokens)] || lit;
        ELSE
            tokens := tokens || ('L' || lit);
        END IF;
    END LOOP;
    RETURN tokens;
END
$$;

CREATE OR REPLACE FUNCTION jet_general_date_(v timestamp) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT CASE WHEN v::date = date '1899-12-30' THEN to_char(v, 'HH24:MI:SS')
                WHEN v::time = time '00:00:00' THEN to_char(v, 'YYYY-MM-DD')
                ELSE to_char(v, 'YYYY-MM-DD HH24:MI:SS') END
$$;

CREATE OR REPLACE FUNCTION jet_format_date_(tokens text[], v timestamp) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    twelve boolean := false;
    hour integer := extract(hour FROM v)::integer;
    pm boolean := extract(hour FROM v) >= 12;
    sunday_based integer := extract(dow FROM v)::integer + 1;
    out text := '';
    t text;
    day_abbrevs text[] := ARRAY['周日', '周一', '周二', '周三', '周四', '周五', '周六'];
    day_names text[] := ARRAY['星期日', '星期一', '星期二', '星期三', '星期四', '星期五', '星期六'];
    month_names text[] := ARRAY['一月', '二月', '三月', '四月', '五月', '六月', '七月', '八月', '九月', '十月', '十一月', '十二月'];
BEGIN
    FOREACH t IN ARRAY tokens LOOP
        IF t IN ('AM/PM', 'am/pm', 'A/P', 'a/p', 'AMPM') THEN twelve := true; END IF;
    END LOOP;
    IF twelve THEN
        hour := CASE WHEN hour % 12 = 0 THEN 12 ELSE hour % 12 END;
    END IF;
    FOREACH t IN ARRAY tokens LOOP
        out := out || CASE
            WHEN substr(t, 1, 1) = 'L' THEN substr(t, 2)
            WHEN t = 'c' THEN jet_general_date_(v)
            WHEN t = 'd' THEN extract(day FROM v)::integer::text
            WHEN t = 'dd' THEN to_char(v, 'DD')
            WHEN t = 'ddd' THEN day_abbrevs[sunday_based]
            WHEN t = 'dddd' THEN day_names[sunday_based]
            WHEN t = 'ddddd' THEN to_char(v, 'YYYY-MM-DD')
            WHEN t = 'dddddd' THEN extract(year FROM v)::integer::text || '年' || extract(month FROM v)::integer::text
                                   || '月' || extract(day FROM v)::integer::text || '日'
            WHEN t = 'w' THEN sunday_based::text
            WHEN t = 'ww' THEN jet_week_of_year_(v, 1, 1)::text
            WHEN t = 'm' THEN extract(month FROM v)::integer::text
            WHEN t = 'mm' THEN to_char(v, 'MM')
            WHEN t = 'mmm' THEN extract(month FROM v)::integer::text || '月'
            WHEN t = 'mmmm' THEN month_names[extract(month FROM v)::integer]
            WHEN t = 'q' THEN ((extract(month FROM v)::integer - 1) / 3 + 1)::text
            WHEN t = 'y' THEN extract(doy FROM v)::integer::text
            WHEN t = 'yy' THEN lpad((extract(year FROM v)::integer % 100)::text, 2, '0')
            WHEN t = 'yyyy' THEN extract(year FROM v)::integer::text
            WHEN t = 'h' THEN hour::text
            WHEN t = 'hh' THEN lpad(hour::text, 2, '0')
            WHEN t = 'n' THEN extract(minute FROM v)::integer::text
            WHEN t = 'nn' THEN to_char(v, 'MI')
            WHEN t = 's' THEN floor(extract(second FROM v))::integer::text
            WHEN t = 'ss' THEN to_char(v, 'SS')
            WHEN t = 'ttttt' THEN to_char(v, 'HH24:MI:SS')
            WHEN t = 'AM/PM' THEN CASE WHEN pm THEN 'PM' ELSE 'AM' END
            WHEN t = 'am/pm' THEN CASE WHEN pm THEN 'pm' ELSE 'am' END
            WHEN t = 'A/P' THEN CASE WHEN pm THEN 'P' ELSE 'A' END
            WHEN t = 'a/p' THEN CASE WHEN pm THEN 'p' ELSE 'a' END
            WHEN t = 'AMPM' THEN CASE WHEN pm THEN '下午' ELSE '上午' END
            ELSE '' END;
    END LOOP;
    RETURN out;
END
$$;

-- Named formats, in the forms of a Chinese system whose short date is yyyy-MM-dd: the kind
-- ('date', 'number', 'general', 'yesno', 'truefalse', 'onoff') and the pattern it stands for.
CREATE OR REPLACE FUNCTION jet_named_format_(fmt text, OUT kind text, OUT pattern text)
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT f.kind, f.pattern FROM (VALUES
        ('general date', 'date', 'c'), ('long date', 'date', 'dddddd'), ('medium date', 'date', 'yy-mm-dd'),
        ('short date', 'date', 'yyyy-mm-dd'), ('long time', 'date', 'hh:nn:ss'),
        ('medium time', 'date', 'hh:nn AM/PM'), ('short time', 'date', 'hh:nn'),
        ('general number', 'general', ''), ('currency', 'number', '¥#,##0.00;¥-#,##0.00'),
        ('fixed', 'number', '0.00'), ('standard', 'number', '#,##0.00'), ('percent', 'number', '0.00%'),
        ('scientific', 'number', '0.00E+00'), ('yes/no', 'yesno', ''), ('true/false', 'truefalse', ''),
        ('on/off', 'onoff', '')) AS f(name, kind, pattern)
    WHERE f.name = lower(fmt)
$$;

-- Format of a value that is a number (`digits`, `point`, `negative`, `number` its value) and
-- perhaps a date (`d`), with a pattern that is not empty.
CREATE OR REPLACE FUNCTION jet_format_value_(fmt text, number double precision, digits text, point integer,
                                             negative boolean, d timestamp) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    named_kind text;
    named_pattern text;
    pattern text := fmt;
    tokens text[];
    t text;
    as_date boolean := false;
BEGIN
    SELECT f.kind, f.pattern INTO named_kind, named_pattern FROM jet_named_format_(fmt) AS f;
    IF named_kind IS NOT NULL THEN
        pattern := named_pattern;
    END IF;
    IF named_kind IS NULL OR named_kind = 'date' THEN
        -- Any date token makes it a date format.
        tokens := jet_date_tokens_((jet_format_sections_(pattern))[1]);
        FOREACH t IN ARRAY tokens LOOP
            IF substr(t, 1, 1) <> 'L' THEN as_date := true; END IF;
        END LOOP;
    END IF;
    IF as_date THEN
        IF d IS NULL THEN
            d := jet_date_serial_(number);
        END IF;
        IF d IS NULL THEN
            RAISE EXCEPTION 'jet_format: date out of range' USING ERRCODE = '22008';
        END IF;
        RETURN jet_format_date_(tokens, d);
    END IF;
    RETURN CASE named_kind
        WHEN 'general' THEN CASE WHEN negative THEN '-' ELSE '' END
                            || jet_numtext_(abs(number))
        WHEN 'yesno' THEN CASE WHEN number <> 0 THEN 'Yes' ELSE 'No' END
        WHEN 'truefalse' THEN CASE WHEN number <> 0 THEN 'True' ELSE 'False' END
        WHEN 'onoff' THEN CASE WHEN number <> 0 THEN 'On' ELSE 'Off' END
        ELSE jet_format_number_(pattern, digits, point, negative) END;
END
$$;

CREATE OR REPLACE FUNCTION jet_format(v double precision, fmt text DEFAULT NULL) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    dec record;
BEGIN
    IF v IS NULL THEN
        RETURN NULL;
    END IF;
    IF coalesce(fmt, '') = '' THEN
        RETURN jet_numtext_(v);
    END IF;
    IF v IN ('Infinity'::float8, '-Infinity'::float8, 'NaN'::float8) THEN
        RETURN jet_numtext_(v);
    END IF;
    dec := jet_decimal_(v);
    RETURN jet_format_value_(fmt, v, dec.digits, dec.point, v < 0, NULL);
END
$$;

CREATE OR REPLACE FUNCTION jet_format(v bigint, fmt text DEFAULT NULL) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    dec record;
BEGIN
    IF v IS NULL THEN
        RETURN NULL;
    END IF;
    IF coalesce(fmt, '') = '' THEN
        RETURN v::text;
    END IF;
    dec := jet_decimal_(v);
    IF (jet_named_format_(fmt)).kind = 'general' THEN
        RETURN v::text;
    END IF;
    RETURN jet_format_value_(fmt, v::double precision, dec.digits, dec.point, v < 0, NULL);
END
$$;

CREATE OR REPLACE FUNCTION jet_format(v integer, fmt text DEFAULT NULL) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT jet_format(v::bigint, fmt) $$;

CREATE OR REPLACE FUNCTION jet_format(v timestamp, fmt text DEFAULT NULL) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    serial double precision;
    dec record;
BEGIN
    IF v IS NULL THEN
        RETURN NULL;
    END IF;
    IF coalesce(fmt, '') = '' THEN
        RETURN jet_cstr(v);
    END IF;
    serial := jet_serial_(v);
    dec := jet_decimal_(serial);
    RETURN jet_format_value_(fmt, serial, dec.digits, dec.point, serial < 0, v);
END
$$;

-- A text formats as the date or number it reads as; other text stays as it is.
CREATE OR REPLACE FUNCTION jet_format(v text, fmt text DEFAULT NULL) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    d timestamp;
    number double precision;
BEGIN
    IF v IS NULL THEN
        RETURN NULL;
    END IF;
    IF coalesce(fmt, '') = '' THEN
        RETURN v;
    END IF;
    IF v ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$' THEN
        d := jet_date_text_(v);
    END IF;
    IF d IS NOT NULL THEN
        RETURN jet_format(d, fmt);
    END IF;
    number := jet_numeric_text_(v);
    IF number IS NOT NULL THEN
        RETURN jet_format(number, fmt);
    END IF;
    d := jet_date_text_(v);
    IF d IS NOT NULL THEN
        RETURN jet_format(d, fmt);
    END IF;
    RETURN v;
END
$$;

-- ------------------------------------------------------------------------------------------
-- Conversions and arithmetic

-- Jet's &: Null parts count as empty text, and only all-Null is Null. The parts come as text
-- (the printer writes each through jet_cstr).
CREATE OR REPLACE FUNCTION jet_concat(VARIADIC parts text[]) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE WHEN array_position(parts, NULL) IS NOT NULL AND array_remove(parts, NULL) = '{}' THEN NULL
                ELSE array_to_string(parts, '') END
$$;

CREATE OR REPLACE FUNCTION jet_cint(v double precision) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT jet_whole_range_(v, -32768, 32767, 'jet_cint')::integer $$;
CREATE OR REPLACE FUNCTION jet_cint(v text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT jet_cint(jet_number_(v, 'jet_cint')) $$;
CREATE OR REPLACE FUNCTION jet_clng(v double precision) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT jet_whole_range_(v, -2147483648, 2147483647, 'jet_clng')::integer $$;
CREATE OR REPLACE FUNCTION jet_clng(v text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT jet_clng(jet_number_(v, 'jet_clng')) $$;

CREATE OR REPLACE FUNCTION jet_cdbl(v double precision) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT v $$;
CREATE OR REPLACE FUNCTION jet_cdbl(v text) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT jet_number_(v, 'jet_cdbl') $$;

CREATE OR REPLACE FUNCTION jet_cbool(v double precision) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT CASE WHEN v <> 0 THEN 1 ELSE 0 END $$;
CREATE OR REPLACE FUNCTION jet_cbool(v text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT CASE WHEN lower(btrim(v, ' ')) = 'true' THEN 1 WHEN lower(btrim(v, ' ')) = 'false' THEN 0
                ELSE jet_cbool(jet_number_(v, 'jet_cbool')) END
$$;

-- Int and Fix keep whole numbers as they are and give doubles for doubles.
CREATE OR REPLACE FUNCTION jet_int(v double precision) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT floor(v) $$;
CREATE OR REPLACE FUNCTION jet_int(v bigint) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT v $$;
CREATE OR REPLACE FUNCTION jet_int(v integer) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT v::bigint $$;
CREATE OR REPLACE FUNCTION jet_int(v text) RETURNS double precision LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT floor(jet_number_(v, 'jet_int')) $$;
CREATE OR REPLACE FUNCTION jet_fix(v double precision) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT trunc(v) $$;
CREATE OR REPLACE FUNCTION jet_fix(v bigint) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT v $$;
CREATE OR REPLACE FUNCTION jet_fix(v integer) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT v::bigint $$;
CREATE OR REPLACE FUNCTION jet_fix(v text) RETURNS double precision LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT trunc(jet_number_(v, 'jet_fix')) $$;

-- Round on the binary double as VBA does: scale by 10^n, round half to even, scale back.
CREATE OR REPLACE FUNCTION jet_round(v double precision, places double precision DEFAULT 0) RETURNS double precision
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    p bigint := jet_whole_(places, 'jet_round');
    scale double precision;
BEGIN
    IF p < 0 THEN
        RAISE EXCEPTION 'jet_round: Invalid procedure call or argument' USING ERRCODE = '22023';
    END IF;
    IF p = 0 THEN
        RETURN jet_round_even_(v);
    END IF;
    -- Powers of ten are exact up to 1e22; beyond that a double has no such decimals anyway.
    IF p > 22 THEN
        RETURN v;
    END IF;
    scale := power(10::float8, p::float8);
    IF v * scale IN ('Infinity'::float8, '-Infinity'::float8) THEN
        RETURN v;
    END IF;
    RETURN jet_round_even_(v * scale) / scale;
END
$$;
CREATE OR REPLACE FUNCTION jet_round(v bigint, places double precision DEFAULT 0) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
BEGIN
    IF jet_whole_(places, 'jet_round') < 0 THEN
        RAISE EXCEPTION 'jet_round: Invalid procedure call or argument' USING ERRCODE = '22023';
    END IF;
    RETURN v;
END
$$;
CREATE OR REPLACE FUNCTION jet_round(v integer, places double precision DEFAULT 0) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT jet_round(v::bigint, places) $$;
CREATE OR REPLACE FUNCTION jet_round(v text, places double precision DEFAULT 0) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT jet_round(jet_number_(v, 'jet_round'), places) $$;

CREATE OR REPLACE FUNCTION jet_sgn(v double precision) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT sign(v)::integer $$;
CREATE OR REPLACE FUNCTION jet_sgn(v text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT jet_sgn(jet_number_(v, 'jet_sgn')) $$;

CREATE OR REPLACE FUNCTION jet_sqr(v double precision) RETURNS double precision
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
BEGIN
    IF v < 0 THEN
        RAISE EXCEPTION 'jet_sqr: Invalid procedure call or argument' USING ERRCODE = '22023';
    END IF;
    RETURN sqrt(v);
END
$$;
CREATE OR REPLACE FUNCTION jet_sqr(v text) RETURNS double precision LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT jet_sqr(jet_number_(v, 'jet_sqr')) $$;

CREATE OR REPLACE FUNCTION jet_pow(a double precision, b double precision) RETURNS double precision
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    r double precision;
BEGIN
    IF a = 0 AND b < 0 THEN
        RAISE EXCEPTION 'jet_pow: Division by zero' USING ERRCODE = '22012';
    END IF;
    IF a < 0 AND b <> trunc(b) THEN
        RAISE EXCEPTION 'jet_pow: Invalid procedure call or argument' USING ERRCODE = '22023';
    END IF;
    BEGIN
        r := power(a, b);
    EXCEPTION WHEN numeric_value_out_of_range THEN
        RAISE EXCEPTION 'jet_pow: Overflow' USING ERRCODE = '22003';
    END;
    IF r IN ('Infinity'::float8, '-Infinity'::float8) THEN
        RAISE EXCEPTION 'jet_pow: Overflow' USING ERRCODE = '22003';
    END IF;
    RETURN r;
END
$$;
CREATE OR REPLACE FUNCTION jet_pow(a text, b double precision) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT jet_pow(jet_number_(a, 'jet_pow'), b) $$;
CREATE OR REPLACE FUNCTION jet_pow(a double precision, b text) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT jet_pow(a, jet_number_(b, 'jet_pow')) $$;
CREATE OR REPLACE FUNCTION jet_pow(a text, b text) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT jet_pow(jet_number_(a, 'jet_pow'), jet_number_(b, 'jet_pow')) $$;

-- \ and Mod round their operands half to even to whole numbers first.
CREATE OR REPLACE FUNCTION jet_idiv(a bigint, b bigint) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
BEGIN
    IF b = 0 THEN
        RAISE EXCEPTION 'jet_idiv: Division by zero' USING ERRCODE = '22012';
    END IF;
    IF a = -9223372036854775808 AND b = -1 THEN
        RAISE EXCEPTION 'jet_idiv: Overflow' USING ERRCODE = '22003';
    END IF;
    RETURN a / b;
END
$$;
CREATE OR REPLACE FUNCTION jet_idiv(a double precision, b double precision) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT jet_idiv(jet_whole_(a, 'jet_idiv'), jet_whole_(b, 'jet_idiv')) $$;
CREATE OR REPLACE FUNCTION jet_idiv(a text, b double precision) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT jet_idiv(jet_number_(a, 'jet_idiv'), b) $$;
CREATE OR REPLACE FUNCTION jet_idiv(a double precision, b text) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT jet_idiv(a, jet_number_(b, 'jet_idiv')) $$;
CREATE OR REPLACE FUNCTION jet_idiv(a text, b text) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT jet_idiv(jet_number_(a, 'jet_idiv'), jet_number_(b, 'jet_idiv')) $$;

-- The remainder takes the dividend's sign.
CREATE OR REPLACE FUNCTION jet_mod(a bigint, b bigint) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
BEGIN
    IF b = 0 THEN
        RAISE EXCEPTION 'jet_mod: Division by zero' USING ERRCODE = '22012';
    END IF;
    RETURN CASE WHEN b = -1 THEN 0 ELSE a % b END;
END
$$;
CREATE OR REPLACE FUNCTION jet_mod(a double precision, b double precision) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT jet_mod(jet_whole_(a, 'jet_mod'), jet_whole_(b, 'jet_mod')) $$;
CREATE OR REPLACE FUNCTION jet_mod(a text, b double precision) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT jet_mod(jet_number_(a, 'jet_mod'), b) $$;
CREATE OR REPLACE FUNCTION jet_mod(a double precision, b text) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT jet_mod(a, jet_number_(b, 'jet_mod')) $$;
CREATE OR REPLACE FUNCTION jet_mod(a text, b text) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT jet_mod(jet_number_(a, 'jet_mod'), jet_number_(b, 'jet_mod')) $$;

-- VB's Val: blanks, tabs and line feeds dropped, reading stops at the first character that cannot
-- continue a number; "&H"/"&O" integers; Overflow beyond a double or 32 bits.
CREATE OR REPLACE FUNCTION jet_val(v text) RETURNS double precision
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    s text := translate(v, E' \t\n', '');
    m text[];
    r double precision;
BEGIN
    IF substr(s, 1, 1) = '&' THEN
        r := jet_radix_(substr(s, 2));
        IF r IS NULL THEN
            RAISE EXCEPTION 'jet_val: Overflow' USING ERRCODE = '22003';
        END IF;
        RETURN r;
    END IF;
    m := regexp_match(s, '^([+-]?)([0-9]*)(\.[0-9]*)?([eEdD][+-]?[0-9]+)?');
    IF coalesce(m[2], '') = '' AND length(coalesce(m[3], '')) < 2 THEN
        RETURN 0;
    END IF;
    BEGIN
        RETURN (m[1] || CASE WHEN m[2] = '' THEN '0' ELSE m[2] END || coalesce(m[3], '')
                || coalesce('e' || substr(m[4], 2), ''))::double precision;
    EXCEPTION WHEN numeric_value_out_of_range OR invalid_text_representation THEN
        RAISE EXCEPTION 'jet_val: Overflow' USING ERRCODE = '22003';
    END;
END
$$;
CREATE OR REPLACE FUNCTION jet_val(v double precision) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT jet_val(jet_numtext_(v)) $$;
CREATE OR REPLACE FUNCTION jet_val(v bigint) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT v::double precision $$;

CREATE OR REPLACE FUNCTION jet_str(v double precision) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT CASE WHEN v < 0 THEN jet_numtext_(v) ELSE ' ' || jet_numtext_(v) END $$;
CREATE OR REPLACE FUNCTION jet_str(v bigint) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT CASE WHEN v < 0 THEN v::text ELSE ' ' || v::text END $$;
CREATE OR REPLACE FUNCTION jet_str(v integer) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT jet_str(v::bigint) $$;
CREATE OR REPLACE FUNCTION jet_str(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT jet_str(jet_number_(v, 'jet_str')) $$;

CREATE OR REPLACE FUNCTION jet_isnumeric(v double precision) RETURNS integer LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$ SELECT CASE WHEN v IS NULL THEN 0 ELSE 1 END $$;
CREATE OR REPLACE FUNCTION jet_isnumeric(v text) RETURNS integer LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$ SELECT CASE WHEN jet_numeric_text_(v) IS NULL THEN 0 ELSE 1 END $$;
CREATE OR REPLACE FUNCTION jet_isnumeric(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$ SELECT 0 $$;

-- Only date texts are dates; a number is none.
CREATE OR REPLACE FUNCTION jet_isdate(v text) RETURNS integer LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$ SELECT CASE WHEN jet_date_text_(v) IS NULL THEN 0 ELSE 1 END $$;
CREATE OR REPLACE FUNCTION jet_isdate(v double precision) RETURNS integer LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$ SELECT 0 $$;
CREATE OR REPLACE FUNCTION jet_isdate(v timestamp) RETURNS integer LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$ SELECT CASE WHEN v IS NULL THEN 0 ELSE 1 END $$;

-- ------------------------------------------------------------------------------------------
-- Text functions: positions and lengths count characters.

CREATE OR REPLACE FUNCTION jet_count_(v double precision, fn text) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    n bigint := jet_whole_(v, fn);
BEGIN
    IF n < 0 THEN
        RAISE EXCEPTION '%: Invalid procedure call or argument', fn USING ERRCODE = '22023';
    END IF;
    RETURN n;
END
$$;

CREATE OR REPLACE FUNCTION jet_mid(v text, start double precision, count double precision DEFAULT NULL) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    s bigint;
    n bigint;
BEGIN
    IF v IS NULL OR start IS NULL THEN
        RETURN NULL;
    END IF;
    s := jet_whole_(start, 'jet_mid');
    IF s < 1 THEN
        RAISE EXCEPTION 'jet_mid: Invalid procedure call or argument' USING ERRCODE = '22023';
    END IF;
    IF count IS NULL THEN
        RETURN substr(v, least(s, 2147483647)::integer);
    END IF;
    n := jet_count_(count, 'jet_mid');
    RETURN substr(v, least(s, 2147483647)::integer, least(n, 2147483647)::integer);
END
$$;

CREATE OR REPLACE FUNCTION jet_left(v text, count double precision) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT left(v, least(jet_count_(count, 'jet_left'), 2147483647)::integer)
$$;
CREATE OR REPLACE FUNCTION jet_right(v text, count double precision) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT right(v, least(jet_count_(count, 'jet_right'), 2147483647)::integer)
$$;
CREATE OR REPLACE FUNCTION jet_len(v text) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT length(v)::bigint $$;
CREATE OR REPLACE FUNCTION jet_trim(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT btrim(v, ' ') $$;
CREATE OR REPLACE FUNCTION jet_ltrim(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT ltrim(v, ' ') $$;
CREATE OR REPLACE FUNCTION jet_rtrim(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT rtrim(v, ' ') $$;
-- Every letter changes case, not only ASCII ones (the database's own lower/upper follow its
-- character classes, which are C).
CREATE OR REPLACE FUNCTION jet_ucase(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT upper(v COLLATE "und-x-icu") $$;
CREATE OR REPLACE FUNCTION jet_lcase(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT lower(v COLLATE "und-x-icu") $$;

-- The compare argument of InStr/StrComp/Replace: 0 binary, 1 (and 2) text.
CREATE OR REPLACE FUNCTION jet_ignore_case_(mode double precision, fn text) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    m bigint := jet_whole_(mode, fn);
BEGIN
    IF m < -1 OR m > 2 THEN
        RAISE EXCEPTION '%: Invalid procedure call or argument', fn USING ERRCODE = '22023';
    END IF;
    RETURN m <> 0;
END
$$;

CREATE OR REPLACE FUNCTION jet_fold_(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT lower(v COLLATE "und-x-icu") $$;

CREATE OR REPLACE FUNCTION jet_instr_(start bigint, hay text, needle text, ignore_case boolean) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    found integer;
BEGIN
    IF start < 1 THEN
        RAISE EXCEPTION 'jet_instr: Invalid procedure call or argument' USING ERRCODE = '22023';
    END IF;
    IF start > length(hay) THEN
        RETURN 0;
    END IF;
    IF needle = '' THEN
        RETURN start;
    END IF;
    IF ignore_case THEN
        found := strpos(jet_fold_(substr(hay, start::integer)), jet_fold_(needle));
    ELSE
        found := strpos(substr(hay, start::integer), needle);
    END IF;
    RETURN CASE WHEN found = 0 THEN 0 ELSE found + start - 1 END;
END
$$;

-- InStr(text, find) or InStr(start, text, find[, compare]): the two-argument form takes texts.
CREATE OR REPLACE FUNCTION jet_instr(hay text, needle text) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT jet_instr_(1, hay, needle, true) $$;
CREATE OR REPLACE FUNCTION jet_instr(start double precision, hay text, needle text, mode double precision DEFAULT 1)
RETURNS bigint LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT jet_instr_(jet_whole_(start, 'jet_instr'), hay, needle, jet_ignore_case_(mode, 'jet_instr'))
$$;

CREATE OR REPLACE FUNCTION jet_generated_length_(v double precision, fn text) RETURNS integer
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    n bigint := jet_count_(v, fn);
BEGIN
    IF n > 1000000 THEN
        RAISE EXCEPTION '%: result longer than 1000000 characters', fn USING ERRCODE = '22023';
    END IF;
    RETURN n::integer;
END
$$;

CREATE OR REPLACE FUNCTION jet_space(v double precision) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT repeat(' ', jet_generated_length_(v, 'jet_space')) $$;

-- ChrW: a UTF-16 code unit, negative values counting from 65536; a lone surrogate is U+FFFD.
CREATE OR REPLACE FUNCTION jet_chr(v double precision) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    code bigint := jet_whole_(v, 'jet_chr');
BEGIN
    IF code < -32768 OR code > 65535 THEN
        RAISE EXCEPTION 'jet_chr: Invalid procedure call or argument' USING ERRCODE = '22023';
    END IF;
    IF code < 0 THEN
        code := code + 65536;
    END IF;
    IF code = 0 THEN
        RAISE EXCEPTION 'jet_chr: a text cannot hold the character 0' USING ERRCODE = '22023';
    END IF;
    IF code BETWEEN 55296 AND 57343 THEN
        RETURN chr(65533);
    END IF;
    RETURN chr(code::integer);
END
$$;
CREATE OR REPLACE FUNCTION jet_chr(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$ SELECT jet_chr(jet_number_(v, 'jet_chr')) $$;

CREATE OR REPLACE FUNCTION jet_string(n double precision, c text) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    count integer := jet_generated_length_(n, 'jet_string');
BEGIN
    IF c = '' THEN
        RAISE EXCEPTION 'jet_string: Invalid procedure call or argument' USING ERRCODE = '22023';
    END IF;
    RETURN repeat(substr(c, 1, 1), count);
END
$$;
CREATE OR REPLACE FUNCTION jet_string(n double precision, code double precision) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT repeat(jet_chr(code), jet_generated_length_(n, 'jet_string'))
$$;

-- VBA's Replace: the text from `start` on with the replacements made; case counts unless the
-- compare argument is 1.
CREATE OR REPLACE FUNCTION jet_replace(v text, find text, replacement text, start double precision DEFAULT 1,
                                       count double precision DEFAULT -1, mode double precision DEFAULT 0)
RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    s bigint := jet_whole_(start, 'jet_replace');
    n bigint := jet_whole_(count, 'jet_replace');
    ignore_case boolean := jet_ignore_case_(mode, 'jet_replace');
    rest text;
    result text := '';
    at integer;
    done bigint := 0;
BEGIN
    IF s < 1 OR n < -1 THEN
        RAISE EXCEPTION 'jet_replace: Invalid procedure call or argument' USING ERRCODE = '22023';
    END IF;
    rest := substr(v, least(s, 2147483647)::integer);
    IF find = '' OR n = 0 THEN
        RETURN rest;
    END IF;
    LOOP
        EXIT WHEN n >= 0 AND done >= n;
        at := CASE WHEN ignore_case THEN strpos(jet_fold_(rest), jet_fold_(find)) ELSE strpos(rest, find) END;
        EXIT WHEN at = 0;
        result := result || substr(rest, 1, at - 1) || replacement;
        rest := substr(rest, at + length(find));
        done := done + 1;
    END LOOP;
    RETURN result || rest;
END
$$;

-- AscW: the UTF-16 code of the first character.
CREATE OR REPLACE FUNCTION jet_asc(v text) RETURNS integer
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    code integer;
BEGIN
    IF v = '' THEN
        RAISE EXCEPTION 'jet_asc: Invalid procedure call or argument' USING ERRCODE = '22023';
    END IF;
    code := ascii(substr(v, 1, 1));
    -- Beyond the 16 bits: the first half of its surrogate pair.
    RETURN CASE WHEN code > 65535 THEN 55296 + ((code - 65536) >> 10) ELSE code END;
END
$$;

CREATE OR REPLACE FUNCTION jet_strcomp(a text, b text, mode double precision DEFAULT 1) RETURNS integer
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    x text := a;
    y text := b;
BEGIN
    IF jet_ignore_case_(mode, 'jet_strcomp') THEN
        x := jet_fold_(a);
        y := jet_fold_(b);
    END IF;
    RETURN CASE WHEN x COLLATE "C" < y COLLATE "C" THEN -1 WHEN x COLLATE "C" > y COLLATE "C" THEN 1 ELSE 0 END;
END
$$;

-- ------------------------------------------------------------------------------------------
-- Overloads: a value of any kind where these functions take a text, a number or a date.

DO $overloads$
DECLARE
    f record;
    kinds text[] := ARRAY['double precision', 'bigint', 'integer', 'timestamp'];
    k text;
BEGIN
    -- Date arguments given as text (read as a date text) or as a number (a serial).
    FOR f IN SELECT * FROM (VALUES
        ('jet_year', 'integer'), ('jet_month', 'integer'), ('jet_day', 'integer'), ('jet_hour', 'integer'),
        ('jet_minute', 'integer'), ('jet_second', 'integer'), ('jet_datevalue', 'timestamp')) AS x(name, result)
    LOOP
        EXECUTE format('CREATE OR REPLACE FUNCTION %1$s(v text) RETURNS %2$s LANGUAGE sql IMMUTABLE STRICT '
                       'PARALLEL SAFE AS $f$ SELECT %1$s(jet_dateof_(v, %3$L)) $f$', f.name, f.result, f.name);
        EXECUTE format('CREATE OR REPLACE FUNCTION %1$s(v double precision) RETURNS %2$s LANGUAGE sql IMMUTABLE '
                       'STRICT PARALLEL SAFE AS $f$ SELECT %1$s(jet_dateof_(v, %3$L)) $f$', f.name, f.result, f.name);
    END LOOP;
    FOREACH k IN ARRAY ARRAY['text', 'double precision'] LOOP
        EXECUTE format('CREATE OR REPLACE FUNCTION jet_weekday(v %1$s, first_day double precision DEFAULT 1) '
                       'RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$ '
                       'SELECT jet_weekday(jet_dateof_(v, ''jet_weekday''), first_day) $f$', k);
        EXECUTE format('CREATE OR REPLACE FUNCTION jet_dateadd(unit text, amount double precision, v %1$s) '
                       'RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$ '
                       'SELECT jet_dateadd(unit, amount, jet_dateof_(v, ''jet_dateadd'')) $f$', k);
        EXECUTE format('CREATE OR REPLACE FUNCTION jet_dateadd(unit text, amount text, v %1$s) '
                       'RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$ '
                       'SELECT jet_dateadd(unit, jet_number_(amount, ''jet_dateadd''), jet_dateof_(v, ''jet_dateadd'')) $f$', k);
        EXECUTE format('CREATE OR REPLACE FUNCTION jet_datepart(unit text, v %1$s, first_day double precision DEFAULT 1, '
                       'first_week double precision DEFAULT 1) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE '
                       'AS $f$ SELECT jet_datepart(unit, jet_dateof_(v, ''jet_datepart''), first_day, first_week) $f$', k);
    END LOOP;
    EXECUTE 'CREATE OR REPLACE FUNCTION jet_dateadd(unit text, amount text, v timestamp) RETURNS timestamp '
            'LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$ '
            'SELECT jet_dateadd(unit, jet_number_(amount, ''jet_dateadd''), v) $f$';
    -- DateDiff's two dates, each of any kind.
    FOREACH k IN ARRAY ARRAY['text', 'double precision', 'timestamp'] LOOP
        FOR f IN SELECT * FROM unnest(ARRAY['text', 'double precision', 'timestamp']) AS x(other) LOOP
            CONTINUE WHEN k = 'timestamp' AND f.other = 'timestamp';
            EXECUTE format('CREATE OR REPLACE FUNCTION jet_datediff(unit text, a %1$s, b %2$s, '
                           'first_day double precision DEFAULT 1, first_week double precision DEFAULT 1) RETURNS bigint '
                           'LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$ SELECT jet_datediff(unit, '
                           'jet_dateof_(a, ''jet_datediff''), jet_dateof_(b, ''jet_datediff''), first_day, first_week) $f$',
                           k, f.other);
        END LOOP;
    END LOOP;
    -- Numbers given as text.
    EXECUTE 'CREATE OR REPLACE FUNCTION jet_dateserial(y text, m text, d text) RETURNS timestamp LANGUAGE sql '
            'IMMUTABLE STRICT PARALLEL SAFE AS $f$ SELECT jet_dateserial(jet_number_(y, ''jet_dateserial''), '
            'jet_number_(m, ''jet_dateserial''), jet_number_(d, ''jet_dateserial'')) $f$';
    -- Texts given as numbers or dates: their Jet text (jet_cstr).
    FOREACH k IN ARRAY kinds LOOP
        EXECUTE format('CREATE OR REPLACE FUNCTION jet_mid(v %1$s, start double precision, count double precision DEFAULT NULL) '
                       'RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $f$ SELECT jet_mid(jet_cstr(v), start, count) $f$', k);
        FOR f IN SELECT * FROM (VALUES ('jet_left'), ('jet_right')) AS x(name) LOOP
            EXECUTE format('CREATE OR REPLACE FUNCTION %1$s(v %2$s, count double precision) RETURNS text LANGUAGE sql '
                           'IMMUTABLE STRICT PARALLEL SAFE AS $f$ SELECT %1$s(jet_cstr(v), count) $f$', f.name, k);
        END LOOP;
        FOR f IN SELECT * FROM (VALUES ('jet_trim', 'text'), ('jet_ltrim', 'text'), ('jet_rtrim', 'text'),
                                       ('jet_ucase', 'text'), ('jet_lcase', 'text'), ('jet_len', 'bigint'),
                                       ('jet_asc', 'integer')) AS x(name, result) LOOP
            EXECUTE format('CREATE OR REPLACE FUNCTION %1$s(v %2$s) RETURNS %3$s LANGUAGE sql IMMUTABLE STRICT '
                           'PARALLEL SAFE AS $f$ SELECT %1$s(jet_cstr(v)) $f$', f.name, k, f.result);
        END LOOP;
        EXECUTE format('CREATE OR REPLACE FUNCTION jet_instr(hay %1$s, needle %1$s) RETURNS bigint LANGUAGE sql '
                       'IMMUTABLE STRICT PARALLEL SAFE AS $f$ SELECT jet_instr(jet_cstr(hay), jet_cstr(needle)) $f$', k);
        EXECUTE format('CREATE OR REPLACE FUNCTION jet_instr(start double precision, hay %1$s, needle %1$s, '
                       'mode double precision DEFAULT 1) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE '
                       'AS $f$ SELECT jet_instr(start, jet_cstr(hay), jet_cstr(needle), mode) $f$', k);
        EXECUTE format('CREATE OR REPLACE FUNCTION jet_replace(v %1$s, find %1$s, replacement %1$s, '
                       'start double precision DEFAULT 1, count double precision DEFAULT -1, mode double precision DEFAULT 0) '
                       'RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$ SELECT jet_replace(jet_cstr(v), '
                       'jet_cstr(find), jet_cstr(replacement), start, count, mode) $f$', k);
        EXECUTE format('CREATE OR REPLACE FUNCTION jet_strcomp(a %1$s, b %1$s, mode double precision DEFAULT 1) '
                       'RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$ '
                       'SELECT jet_strcomp(jet_cstr(a), jet_cstr(b), mode) $f$', k);
    END LOOP;
    -- Counts and positions given as text.
    EXECUTE 'CREATE OR REPLACE FUNCTION jet_space(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE '
            'AS $f$ SELECT jet_space(jet_number_(v, ''jet_space'')) $f$';
    EXECUTE 'CREATE OR REPLACE FUNCTION jet_val(v timestamp) RETURNS double precision LANGUAGE sql IMMUTABLE STRICT '
            'PARALLEL SAFE AS $f$ SELECT jet_val(jet_cstr(v)) $f$';
END
$overloads$;
