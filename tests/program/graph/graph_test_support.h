// What the graph tests share: loggers made in memory (graph_trip_builder.h) and settings
// with a fixed locale in a fresh registry.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/binding/sys_time.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/graph/graph_trip_builder.h"

namespace graphtest {

// English texts, settings of an English (United States) user and a fresh registry.
class GraphFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    doctest::App();
    ::setenv("OMBRELO_CONFIG_DIR", folder_.Path().c_str(), 1);
    settings_->m_wSensorAxisRatio = 35;
    settings_->m_wCalculatedValues = 0;
  }

  doctest::TempFolder folder_;
  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
};

}  // namespace graphtest
