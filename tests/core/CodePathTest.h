#pragma once

#include "image/CodePath.h"

#include <gtest/gtest.h>

// A fixture that runs a test body once per code path this machine offers and
// restores the path that was active before the test.
class CCodePathTest : public ::testing::Test {
  protected:
    void TearDown() override { SetActiveCodePath(m_nSavedPath); }

    template <typename Body> void ForEachCodePath(Body body)
    {
        for (ECodePath path : AvailableCodePaths()) {
            SCOPED_TRACE(CodePathName(path));
            SetActiveCodePath(path);
            body();
        }
    }

  private:
    ECodePath m_nSavedPath = ActiveCodePath();
};
