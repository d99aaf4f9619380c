#pragma once

// Strict readers of the exports, written apart from the exporter so that its files are judged by
// the formats' rules rather than by its own code. Every breach throws std::runtime_error naming it.
//
// LAS 2.0: sections ~V, ~W, ~C, [~P], ~A in this order; no control characters; header lines
// "MNEM.UNIT DATA : DESCRIPTION" with a mnemonic of ASCII letters, digits and '_', a unit without
// blanks, one colon; VERS 2.0, WRAP NO; ~W with STRT, STOP, STEP, NULL, COMP, WELL, FLD, LOC, SRVC,
// DATE, one of PROV, CNTY, STAT and CTRY, one of UWI and API; STRT, STOP, STEP and NULL numbers (no
// "nan"); curve mnemonics unique ignoring case; every data line as many numbers as curves; STRT and
// STOP equal to the first and last index, a non-zero STEP kept by every line and joining STRT to
// STOP in whole steps; no index equal to NULL. Values equal to NULL are read as NaN (missing).
//
// CSV (RFC 4180): CR LF after every record, fields separated by commas, a field with a comma, quote
// or line break quoted, quotes inside doubled, every record with as many fields as the first.

#include <map>
#include <string>
#include <vector>

struct LasLine {
    std::string mnemonic, unit, data, description;
};

struct LasFile {
    std::map<std::string, LasLine> version, well;
    std::vector<LasLine> curves, parameters;
    std::vector<std::vector<double>> rows; // index and values as parsed (values fit float32)
};

LasFile read_strict_las(const std::string& text);

std::vector<std::vector<std::string>> read_strict_csv(const std::string& text);

// A number field as a float32 exactly as strtof reads it; throws for anything else.
float csv_float(const std::string& field);
