// The minimal scenario of docs/scenario.md, taken from the document itself,
// as the base of the checker's tests and of a game started on it.
#pragma once

#include <map>
#include <string>

// File name -> text with LF line ends, in the document's order of names. A
// name ending in '/' is a directory; "T1M1.txt" is a monster set's source.
using ScenarioFiles = std::map<std::string, std::string>;

// The files of the section "A minimal scenario"; a test failure when the
// section cannot be found.
ScenarioFiles MinimalScenarioFiles();

// Writes `files` into `dir` as an author would: texts with CR LF line ends,
// directories made, monster sources (T<t>M<level>.txt) built into their
// .HDR and .TXT pair instead of being copied (so are a dungeon's sources,
// TERRAIN<n>/D<d>M<level>.txt).
void WriteScenario(const std::string& dir, const ScenarioFiles& files);

// Line `line` (from 1) of the text of `name` replaced with `text` (which may
// hold several lines, or none: "" removes the line).
void ReplaceLine(ScenarioFiles& files, const std::string& name, int line, const std::string& text);
// `text` added after line `line` (0: at the start).
void InsertLines(ScenarioFiles& files, const std::string& name, int line, const std::string& text);
