// A process that ends with the screen module still mapped (the host when its display goes
// away) tears the module's entry in the runtime's list down once, in the module's unload
// entry, and not before: the probe looks at the entry after the exit handlers have run.
#include <gtest/gtest.h>

#include <QProcess>

TEST(ModuleAtExitTest, TheModulesEntryIsWholeUntilItsUnloadEntryRuns) {
  QProcess probe;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Freed memory is overwritten at once (no per-thread cache keeps it as it was), so that a
  // text read after it was freed cannot pass for the right one.
  environment.insert(QStringLiteral("GLIBC_TUNABLES"),
                     QStringLiteral("glibc.malloc.tcache_count=0:glibc.malloc.perturb=85"));
  probe.setProcessEnvironment(environment);
  probe.start(QStringLiteral(HOX_BUILD_DIR "/bin/hox-module-exit-probe"),
              {QStringLiteral(HOX_BUILD_DIR "/lib/hox00400/modules/libhox00400.so")});
  ASSERT_TRUE(probe.waitForFinished(60000));
  const std::string errors = probe.readAllStandardError().toStdString();
  EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << errors;
  EXPECT_EQ(probe.exitCode(), 0) << errors;
}
