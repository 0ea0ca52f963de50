#pragma once

#include <QString>

#include <functional>

// Shared helpers for the test executables (they run inside tests/harness/run-test).
namespace SCTestEnv {

// The test's private sandbox folder (HOME, XDG folders and service logs live below it).
QString sandbox();

// Polls `condition` while processing events, until it holds or `timeoutMs` passes.
bool waitFor(const std::function<bool()>& condition, int timeoutMs);

// Runs a program to completion; returns its exit code, or -1 when it could not run or timed out.
int run(const QString& program, const QStringList& arguments, QString* output = nullptr, int timeoutMs = 30000);

}
