#pragma once

#include "support/environment.h"

#include <QString>

#include <gtest/gtest.h>

namespace quilra::test {

// The shared folder of real camera files beside the checkout (or $QUILRA_FIXTURES);
// empty when it is absent.
QString fixturesDir();

// The path of a fixture file, or empty when the folder or the file is absent.
QString fixturePath(const QString& relative);

} // namespace quilra::test

// Declares `var` as the fixture's path, or skips the test when the fixture is absent (fails
// it when CI=true).
#define QUILRA_REQUIRE_FIXTURE(var, relative)                                                   \
    const QString var = ::quilra::test::fixturePath(relative);                                  \
    if (var.isEmpty())                                                                          \
    QUILRA_SKIP_OR_FAIL_IN_CI("fixture " + QString(relative).toStdString() + " is not available")
