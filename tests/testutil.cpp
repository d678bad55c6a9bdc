#include "testutil.h"

#include <QDir>

TestDir::TestDir() : FDir(QDir::tempPath() + QStringLiteral("/velm-test-XXXXXX")) {}
