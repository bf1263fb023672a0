// Reads and opened files kept in the lab archive by the window: the status bar's words,
// the pending list across an archive that cannot be used, the notice told once, an
// archive switched under an import, and nothing lost when the window closes.

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QTest>
#include <QThread>

#include "archive/archive.h"
#include "archive/pendinglist.h"
#include "data/datafile.h"
#include "shell/archivekeeper.h"
#include "shell/archivesettings.h"
#include "shell/archivewindow.h"
#include "shell/controls.h"
#include "testing/files.h"
#include "window_util.h"

namespace zarn::wintest {
namespace {

using testing::ReadAll;
using testing::WriteAll;

// The Russian noun takes the number's form: one (1, 21, 101), few (2-4, 22), many (5-20, 37, 111).
TEST(ArchiveTexts, RussianNounsAgreeWithTheNumber) {
  const struct {
    int n;
    const char16_t *count, *kept;
  } cases[] = {
      {1, u"1 серия", u"1 новая серия сохранена в архиве"},       {2, u"2 серии", u"2 новые серии сохранены в архиве"},
      {4, u"4 серии", u"4 новые серии сохранены в архиве"},       {5, u"5 серий", u"5 новых серий сохранено в архиве"},
      {11, u"11 серий", u"11 новых серий сохранено в архиве"},    {12, u"12 серий", u"12 новых серий сохранено в архиве"},
      {14, u"14 серий", u"14 новых серий сохранено в архиве"},    {21, u"21 серия", u"21 новая серия сохранена в архиве"},
      {22, u"22 серии", u"22 новые серии сохранены в архиве"},    {37, u"37 серий", u"37 новых серий сохранено в архиве"},
      {101, u"101 серия", u"101 новая серия сохранена в архиве"}, {102, u"102 серии", u"102 новые серии сохранены в архиве"},
      {111, u"111 серий", u"111 новых серий сохранено в архиве"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(SeriesCountText(c.n, kRussian), QString::fromUtf16(c.count));
    EXPECT_EQ(SeriesCountText(c.n, kEnglish), u"%1 series"_qs.arg(c.n));
    EXPECT_EQ(KeptPhrase(200, c.n).Str(kRussian), QString::fromUtf16(c.kept));
    EXPECT_EQ(KeptPhrase(200, c.n).Str(kEnglish), u"%1 new series kept in the archive"_qs.arg(c.n));
  }
  EXPECT_EQ(KeptPhrase(7, 0).Str(kRussian), u"все серии уже были в архиве");
  EXPECT_EQ(KeptPhrase(3, 0).Str(kEnglish), u"all series were in the archive already");
  EXPECT_EQ(KeptPhrase(0, 0).Str(kRussian), u"");
}

class ArchiveKeepTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    archive_ = dir_.filePath(u"archive.sqlite"_qs);
    pending_ = dir_.filePath(u"pending/"_qs);
    damaged_ = dir_.filePath(u"damaged.sqlite"_qs);  // not an SQLite file: it must stay as it is
    ASSERT_TRUE(WriteAll(damaged_, QByteArray(70000, 'x')));
  }
  void Settings(const QString& location) {
    WriteSettings(("[Config]\r\nLangId=Rus\r\n[Archive]\r\nDatabase=" + location + "\r\nKeep=1\r\n").toUtf8());
  }
  TForm1& Form() {
    FormSeams seams = Seams();
    seams.keepInArchive = true;
    seams.pendingFolder = pending_;
    return MakeForm(std::move(seams));
  }
  // Serves events until the keeper has reported all it was given.
  static void Settle(TForm1& form) {
    QDeadlineTimer deadline(30000);
    while (form.ArchiveKeeper() && form.ArchiveKeeper()->Busy() > 0 && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(deadline.hasExpired());
  }
  // Series and imports of the archive at `location`, and the instruments of its series.
  struct Held {
    qsizetype series = -1, imports = -1;
    QStringList instruments;
  };
  static Held Count(const QString& location) {
    Held held;
    auto a = Archive::Open(location, Archive::OpenMode::Existing);
    if (!a) return held;
    if (auto list = (*a)->List()) {
      held.series = list->size();
      for (const ArchivedSeries& s : *list)
        if (!held.instruments.contains(s.instrument)) held.instruments.append(s.instrument);
    }
    if (auto imports = (*a)->Imports()) held.imports = imports->size();
    return held;
  }
  QString DataFile(const QString& name, int count, uint64_t seed) {
    auto images = std::make_unique<DeviceImages>();
    sim::GenerateSample(*images, count, seed);
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(WriteDataFile(path, *images));
    return path;
  }
  qsizetype Waiting() const { return PendingList(pending_).Entries().size(); }
  int Notices(TForm1& form) const { return int(form.findChildren<QMessageBox*>(u"ArchiveNotice"_qs).size()); }

  QString archive_, pending_, damaged_;
};

TEST_F(ArchiveKeepTest, AReadAndAnOpenedFileGoInUntilKeepingIsSwitchedOff) {
  Settings(archive_);
  TForm1& form = Form();
  ASSERT_TRUE(form.AArchiveKeep->isChecked());
  LoadSample(12, 5);
  form.ShowCompletedRead(ReadOfImages(u"ZARN TEST v1"_qs));
  Settle(form);
  EXPECT_EQ(Count(archive_).series, 12);
  // A file of others. (The same series again, kept once, and the read's instrument: the
  // end-to-end window suite.)
  form.OpenCommandLine({DataFile(u"other.zarn"_qs, 3, 77)});
  Settle(form);
  form.ALangEngExecute();
  EXPECT_EQ(form.StatusBar1->PanelText(0), u"File \"other.zarn\" — 3 new series kept in the archive");
  if (const QString shots = qEnvironmentVariable("ZARN_SHOTS"); !shots.isEmpty()) {
    form.show();
    for (const QString& lang : {u"en"_qs, u"ru"_qs}) {
      if (lang == u"ru") form.ALangRusExecute();
      form.StatusBar1->grab().save(shots + u"/status-%1.png"_qs.arg(lang));
      form.itmParam->popup(QPoint(0, 0));
      form.itmParam->grab().save(shots + u"/parameters-%1.png"_qs.arg(lang));
      form.itmParam->hide();
    }
    form.ALangEngExecute();
  }
  const Held held = Count(archive_);
  EXPECT_EQ(held.series, 15);
  EXPECT_EQ(held.imports, 2);
  EXPECT_EQ(Waiting(), 0);
  EXPECT_EQ(Notices(form), 0);
  // Switched off: nothing more goes in, and the setting is kept.
  form.AArchiveKeep->trigger();
  EXPECT_EQ(Setting("Archive", "Keep"), u"0");
  form.OpenCommandLine({DataFile(u"third.zarn"_qs, 2, 78)});
  Settle(form);
  EXPECT_EQ(Count(archive_).imports, 2);
}

// An archive that cannot be used: the window says so once, what came waits, and goes in
// once when the archive works again.
TEST_F(ArchiveKeepTest, PendingListAcrossAnArchiveThatCannotBeUsed) {
  for (const QString& broken : {damaged_, u"postgresql://nobody@127.0.0.1:1/none"_qs}) {
    SCOPED_TRACE(broken.toStdString());
    form_.reset();
    QDir(pending_).removeRecursively();
    for (const char* end : {"", "-wal", "-shm"}) QFile::remove(archive_ + QLatin1String(end));
    Settings(broken);
    {
      TForm1& form = Form();
      Settle(form);  // at start: told at once
      EXPECT_EQ(Notices(form), 1);
      LoadSample(6, 9);
      form.ShowCompletedRead(ReadOfImages(u"ZARN A"_qs));
      const QString file = DataFile(u"file.zarn"_qs, 4, 31);
      form.OpenCommandLine({file});
      form.OpenCommandLine({file});  // the same path waits once
      Settle(form);
      EXPECT_EQ(Notices(form), 1);
      EXPECT_EQ(form.StatusBar1->PanelText(0), u"Файл \"file.zarn\" — архив недоступен, ждут: 2");
      EXPECT_EQ(Waiting(), 2);
      if (broken == damaged_) {
        EXPECT_EQ(ReadAll(damaged_), QByteArray(70000, 'x'));  // left as it was
      }
      // The archive works again (here: another location) at the next import.
      form.ArchiveKeeper()->SetLocation(archive_);
      LoadSample(2, 10);
      form.ShowCompletedRead(ReadOfImages(u"ZARN B"_qs));
      Settle(form);
      EXPECT_EQ(Waiting(), 0);
      const Held held = Count(archive_);
      EXPECT_EQ(held.imports, 3);
      EXPECT_EQ(held.series, 6 + 4 + 2);
      EXPECT_TRUE(held.instruments.contains(u"ZARN A"_qs));
      EXPECT_TRUE(form.StatusBar1->PanelText(0).endsWith(u" — 12 новых серий сохранено в архиве"))
          << form.StatusBar1->PanelText(0).toStdString();
    }
    // And the next start imports nothing twice.
    Settings(archive_);
    TForm1& again = Form();
    Settle(again);
    EXPECT_EQ(Count(archive_).imports, 3);
    EXPECT_EQ(Notices(again), 0);
  }
}

TEST_F(ArchiveKeepTest, AnImportEndsWhereItBeganAndNothingQueuedIsLostAtClose) {
  const QString second = dir_.filePath(u"second.sqlite"_qs);
  Settings(archive_);
  TForm1& form = Form();
  Settle(form);
  TArchiveKeeper* keeper = form.ArchiveKeeper();
  ASSERT_NE(keeper, nullptr);
  // The location changes while the first import is under way.
  bool switched = false;
  keeper->SetBeforeImport([&] {
    if (!switched) keeper->SetLocation(second);
    switched = true;
  });
  LoadSample(5, 3);
  form.ShowCompletedRead(ReadOfImages(u"ZARN"_qs));
  Settle(form);
  form.OpenCommandLine({DataFile(u"f.zarn"_qs, 3, 4)});
  Settle(form);
  EXPECT_EQ(Count(archive_).imports, 1);
  EXPECT_EQ(Count(second).imports, 1);
  // A slow archive at close: what was queued behind the import under way waits.
  keeper->SetBeforeImport([] { QThread::msleep(300); });
  form.OpenCommandLine({DataFile(u"g.zarn"_qs, 2, 5)});
  form.OpenCommandLine({DataFile(u"h.zarn"_qs, 2, 6)});
  form_.reset();
  EXPECT_EQ(Count(second).imports + Waiting(), 3);
  EXPECT_GE(Waiting(), 1);
}

// Neither the archive nor the pending folder can take a read: the window says so, each
// time, in one box that does not stop the window.
TEST_F(ArchiveKeepTest, AReadKeptNowhereIsToldWithWhatToDo) {
  ASSERT_TRUE(WriteAll(pending_.chopped(1), {}));  // a file where the pending folder would be
  Settings(u"postgresql://nobody@127.0.0.1:1/none"_qs);
  TForm1& form = Form();
  Settle(form);
  for (uint64_t seed : {1, 2}) {
    LoadSample(3, seed);
    form.ShowCompletedRead(ReadOfImages(u"ZARN"_qs));
    Settle(form);
  }
  const QList<QMessageBox*> boxes = form.findChildren<QMessageBox*>(u"ArchiveNotKept"_qs);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes.first()->isVisible());
  EXPECT_TRUE(boxes.first()->text().contains(u"Сохраните их в файл данных"_qs)) << boxes.first()->text().toStdString();
  EXPECT_EQ(Notices(form), 1);  // the archive's own notice, once
}

// Parameters > Archive...: each kind of location answers within 10 s while the dialog
// goes on serving events; OK keeps the location without its password, and this run
// goes on with the password.
TEST_F(ArchiveKeepTest, ArchiveDialogTestsTheConnectionAndStoresNoPassword) {
  Settings(archive_);
  TForm1& form = Form();
  Settle(form);
  EXPECT_EQ(form.AArchiveSettings->text(), u"Архив...");
  EXPECT_EQ(form.AArchiveKeep->text(), u"Сохранять в архиве");
  const QString typed = u"postgresql://lab:secret@127.0.0.1:1/archive"_qs;
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  const struct {
    QString location;
    bool ok;
    const char16_t* starts;
  } cases[] = {
      {archive_, true, u"Соединение установлено"},
      {dir_.filePath(u"new/lab.sqlite"_qs), true, u"Файла «"},
      {damaged_, false, u"«"},
      {u"postgresql://h:99999/x"_qs, false, u"Адрес не принят"},
      // A server that takes the connection and never answers: the connection's time-out.
      {u"postgresql://lab@127.0.0.1:%1/archive?sslmode=disable"_qs.arg(silent.serverPort()), false, u"Архив"},
      {typed, false, u""},  // (the last: the one accepted)
  };
  int ticks = 0;  // the dialog's event loop goes on while it waits
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(50);
  // Tests `location` in the dialog: the button is off until the answer, which comes in time.
  const auto test = [](TfrmArchiveSettings& dialog, const QString& location) {
    dialog.EditLocation->setText(location);
    QElapsedTimer timer;
    timer.start();
    dialog.BtnTest->click();
    EXPECT_FALSE(dialog.BtnTest->isEnabled());
    while (dialog.Testing() && timer.elapsed() < 15000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_LT(timer.elapsed(), TfrmArchiveSettings::kTestAnswerMs + 500);
    EXPECT_TRUE(dialog.BtnTest->isEnabled());
    return dialog.TestResult->text();
  };
  Expect([&](QDialog& d) {
    auto& dialog = static_cast<TfrmArchiveSettings&>(d);
    EXPECT_EQ(dialog.EditLocation->text(), archive_);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.location.toStdString());
      const QString answer = test(dialog, c.location);
      EXPECT_TRUE(answer.startsWith(QString::fromUtf16(c.starts))) << answer.toStdString();
      EXPECT_EQ(dialog.LastTestOk(), c.ok);
      EXPECT_FALSE(answer.contains(u"secret"_qs)) << answer.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(u"new"_qs)));  // a test creates nothing
    EXPECT_GT(ticks, 100);
    if (const QString shots = qEnvironmentVariable("ZARN_SHOTS"); !shots.isEmpty())
      dialog.grab().save(shots + u"/archive-settings-ru.png"_qs);
    return int(QDialog::Accepted);
  });
  form.AArchiveSettingsExecute();
  EXPECT_EQ(Setting("Archive", "Database"), u"postgresql://lab@127.0.0.1:1/archive");
  EXPECT_EQ(form.ArchiveKeeper()->Location(), typed);
  EXPECT_EQ(form.ArchiveLocation(), typed);
  Settle(form);  // the new location is tried at once: told once
  EXPECT_EQ(Notices(form), 1);
  // In English, as the menu says.
  form.ALangEngExecute();
  EXPECT_EQ(form.AArchiveSettings->text(), u"Archive...");
  EXPECT_EQ(form.AArchiveKeep->text(), u"Keep in the archive");
  Expect([&](QDialog& d) {
    auto& dialog = static_cast<TfrmArchiveSettings&>(d);
    EXPECT_EQ(dialog.windowTitle(), u"Measurement archive");
    EXPECT_EQ(dialog.BtnTest->text(), u"Test the connection");
    const QString answer = test(dialog, archive_);
    EXPECT_TRUE(answer.startsWith(u"Connected"_qs)) << answer.toStdString();
    if (const QString shots = qEnvironmentVariable("ZARN_SHOTS"); !shots.isEmpty())
      dialog.grab().save(shots + u"/archive-settings-en.png"_qs);
    return int(QDialog::Rejected);
  });
  form.AArchiveSettingsExecute();
  EXPECT_EQ(Setting("Archive", "Database"), u"postgresql://lab@127.0.0.1:1/archive");  // cancelled
}

}  // namespace
}  // namespace zarn::wintest
