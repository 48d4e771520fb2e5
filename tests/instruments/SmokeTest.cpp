/*
 * Checks that the core library links by reading its map threshold.
 */
#include <gtest/gtest.h>
#include <instruments/Limits.h>

TEST (Build, LinksTheCoreLibrary) { EXPECT_EQ (kzr::limits::mapThresholdBytes, 4 * 1024 * 1024); }
