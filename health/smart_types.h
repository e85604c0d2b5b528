#pragma once
// Enumerations shared by the drive model and its users.

namespace kalvex {

// Where a drive's raw S.M.A.R.T. sectors come from.
enum TSourceType { st_device = 0, st_file = 1 };

// How the normal maximum of an attribute is chosen.
enum ThealthCalculationMethod { hcm_simple = 0, hcm_database = 1 };

}  // namespace kalvex
