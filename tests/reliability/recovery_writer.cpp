// Writes recovery copies of a document the way the editor does, for the
// ncdtool and fault-injection tests. Each version k (1..COUNT) is DOC.NCD
// with the balloon text of the left opponent's speech 0 set to "version k".
//
//   recovery_writer DOC.NCD COUNT [--new] [--crash | --hold]
//       writes COUNT copies in turn into $XDG_STATE_HOME/ncedit/recovery,
//       printing "copy k" after each. --new: as a never-saved document.
//       Afterwards it ends normally (which removes the copy), or --crash:
//       ends without cleaning up, as a killed editor; --hold: prints "hold"
//       and waits, locking its folder, until it is killed.
//       A copy that fails ends the program with exit 1, as --crash.
//   recovery_writer DOC.NCD COUNT --reference DIR
//       saves each version normally, as DIR/vK.NCD (+ vK.NCE).
#include "core/baseimage/uPackBmp.h"
#include "core/session/uDocFiles.h"
#include "core/session/uRecovery.h"
#include "core/session/uSnapshot.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

int Usage() {
  std::fprintf(stderr, "usage: recovery_writer DOC.NCD COUNT [--new] [--crash | --hold | --reference DIR]\n");
  return 2;
}

void SetVersion(TDocument &Doc, int K) {
  const QByteArray Text = "version " + QByteArray::number(K);
  TFukidashi &F = Doc.EnemyData[0].Speech[0].Fukidashi;
  F.Len = uint8_t(Text.size());
  std::memcpy(F.Text, Text.constData(), size_t(Text.size()));
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication App(argc, argv);
  QStringList Args = App.arguments().mid(1);
  if (Args.size() < 2)
    return Usage();
  const QString DocPath = Args.takeFirst();
  const int Count = Args.takeFirst().toInt();
  bool New = false, Crash = false, Hold = false;
  QString Reference;
  while (!Args.isEmpty()) {
    const QString A = Args.takeFirst();
    if (A == QLatin1String("--new"))
      New = true;
    else if (A == QLatin1String("--crash"))
      Crash = true;
    else if (A == QLatin1String("--hold"))
      Hold = true;
    else if (A == QLatin1String("--reference") && !Args.isEmpty())
      Reference = Args.takeFirst();
    else
      return Usage();
  }
  if (Count < 1)
    return Usage();

  auto Doc = std::make_unique<TDocument>();
  TEnemyBmpLists Lists = NewEnemyBmpLists();
  TSilentMessenger Quiet;
  if (!LoadDocumentPair(*Doc, Lists, DocPath, Quiet)) {
    std::fprintf(stderr, "recovery_writer: cannot read %s\n", qPrintable(DocPath));
    return 1;
  }

  if (!Reference.isEmpty()) {
    QDir().mkpath(Reference);
    for (int K = 1; K <= Count; ++K) {
      SetVersion(*Doc, K);
      if (!SaveDocumentPair(*Doc, Lists, QStringLiteral("%1/v%2.NCD").arg(Reference).arg(K), false, Quiet))
        return 1;
    }
    return 0;
  }

  TRecoveryWriter Writer;
  for (int K = 1; K <= Count; ++K) {
    SetVersion(*Doc, K);
    QString Error;
    if (!Writer.Write(TakeSnapshot(*Doc, Lists), New ? QString() : DocPath, Error)) {
      std::fprintf(stderr, "recovery_writer: copy %d failed: %s\n", K, Error.toUtf8().constData());
      std::fflush(stderr);
      _exit(1);
    }
    std::printf("copy %d\n", K);
    std::fflush(stdout);
  }
  if (Hold) {
    std::printf("hold\n");
    std::fflush(stdout);
    for (;;)
      pause();
  }
  if (Crash)
    _exit(0);
  return 0;
}
