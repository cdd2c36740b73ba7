// The service as tests and shells end it: SIGTERM or ^C end it cleanly, and its temporary blob
// folder goes with it instead of piling up in the temporary folder run after run.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "support/task_helpers.h"

namespace ravok::devservice::test {
namespace {

TEST(ServiceExitTest, EndingSignalsLeaveNoTemporaryFolderBehind) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    QProcess service;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temporary.path());
    service.setProcessEnvironment(env);
    service.setProcessChannelMode(QProcess::MergedChannels);
    QString output;
    QObject::connect(&service, &QProcess::readyRead, [&] { output += QString::fromUtf8(service.readAll()); });
    service.start(QStringLiteral(RAVOK_DEVSERVICE), {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(ravok::test::waitUntil([&] { return output.contains(QLatin1String("listening on")); }, 20000))
        << output.toStdString();
    ASSERT_FALSE(QDir(temporary.path()).isEmpty()) << "the blob folder is made in TMPDIR";

    ::kill(static_cast<pid_t>(service.processId()), signal);
    ASSERT_TRUE(ravok::test::waitUntil([&] { return service.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    EXPECT_TRUE(QDir(temporary.path()).isEmpty());
  }
}

}  // namespace
}  // namespace ravok::devservice::test
