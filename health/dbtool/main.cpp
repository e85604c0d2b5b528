/*
 * Runs the database tool on the process arguments, reporting on standard error.
 */
#include <iostream>

#include "health/dbtool/tool_main.h"

int main(int argc, char** argv) { return kalvex::RunDbTool(argc, argv, std::cerr); }
