#pragma once
// The service's state folder, made ready when the service starts.

#include <string>

namespace kalvex {

// Makes the state folder when it is missing and moves a rules.xml and the drive logs
// (*.dat) that an earlier version kept beside the program into it (never over a file
// already there). Returns the rules file to use: the old one, where it is, when it
// could not be moved.
std::string PrepareRulesFile();

}  // namespace kalvex
