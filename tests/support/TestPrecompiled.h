#pragma once

// Parsed once for every test executable: GoogleTest makes up much of a
// test file's compile time. Framework headers stay out, so that each test
// file still sees only the names it includes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>
