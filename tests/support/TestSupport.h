#pragma once

#include <QSignalSpy>
#include <QString>

// Small helpers shared by the test programs.
namespace TestSupport {

// Waits until the spy has recorded at least `count` emissions or `timeoutMs` passed.
bool waitForCount(QSignalSpy &spy, int count, int timeoutMs = 5000);

// Folder that holds the built executables (Zerlin, zerlin-sim, CN.qm).
QString binDir();

// Root of the source tree.
QString sourceDir();

} // namespace TestSupport
