// The window as it stands after start-up, and how it closes and quits.
#include "formfixture.h"

#include "calendar.h"
#include "controls.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <memory>

// Lets the test turn accessibility on offscreen, as Qt's own accessibility tests do.
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

namespace {
const QString TitleHint = QStringLiteral("題名を入力して下さい。");

// Counts the runs of the form's close handler, which still does its work.
std::shared_ptr<int> countCloses(TForm1* form)
{
    auto closes = std::make_shared<int>(0);
    form->OnClose = [closes, formClose = form->OnClose](TObject* sender, TCloseAction& action) {
        ++*closes;
        if (action != TCloseAction::caHide)
            throw Exception(QStringLiteral("close action not preset to hiding"));
        formClose(sender, action);
    };
    return closes;
}
// The status bar's name at each change of it that reaches assistive technology.
QStringList statusAnnouncements;

void catchUpdate(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::NameChanged && qobject_cast<TStatusBar*>(event->object()))
        statusAnnouncements << event->accessibleInterface()->text(QAccessible::Name);
}

// Accessibility on, as while a screen reader runs, with the test hearing what the
// platform would.
struct ScreenReader {
    ScreenReader()
    {
        statusAnnouncements.clear();
        QAccessible::installUpdateHandler(catchUpdate);
        platform()->setActive(true);
    }
    ~ScreenReader()
    {
        platform()->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
    }
    static QPlatformAccessibility* platform() { return QGuiApplicationPrivate::platformIntegration()->accessibility(); }
};
} // namespace

class TestForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MakeApplication(); }

    void components_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("bounds");
        QTest::newRow("Panel1") << "Panel1" << "TPanel" << "Form1" << QRect(0, 0, 550, 164);
        QTest::newRow("Calendar1") << "Calendar1" << "TCalendar" << "Panel1" << QRect(0, 0, 182, 164);
        QTest::newRow("Calendar2") << "Calendar2" << "TCalendar" << "Panel1" << QRect(368, 0, 182, 164);
        QTest::newRow("Calendar3") << "Calendar3" << "TCalendar" << "Panel1" << QRect(184, 0, 182, 164);
        QTest::newRow("StatusBar1") << "StatusBar1" << "TStatusBar" << "Form1" << QRect(0, 352, 550, 26);
        QTest::newRow("Button1") << "Button1" << "QPushButton" << "StatusBar1" << QRect(2, 2, 80, 22);
        QTest::newRow("Button2") << "Button2" << "QPushButton" << "StatusBar1" << QRect(104, 2, 80, 22);
        QTest::newRow("ListBox1") << "ListBox1" << "TListBox" << "Form1" << QRect(0, 164, 185, 188);
        QTest::newRow("Splitter1") << "Splitter1" << "TSplitter" << "Form1" << QRect(185, 164, 5, 188);
        QTest::newRow("Panel2") << "Panel2" << "TPanel" << "Form1" << QRect(190, 164, 360, 188);
        QTest::newRow("Edit1") << "Edit1" << "TEdit" << "Panel2" << QRect(0, 0, 360, 22);
        QTest::newRow("Memo1") << "Memo1" << "TMemo" << "Panel2" << QRect(0, 22, 360, 166);
        QTest::newRow("ComboBox1") << "ComboBox1" << "QComboBox" << "StatusBar1" << QRect(424, 2, 89, 22);
        QTest::newRow("Label1") << "Label1" << "QLabel" << "StatusBar1" << QRect(200, 5, 300, 17);
    }
    // At the design size the docked layout gives every component its design bounds.
    void components()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, parent);
        QFETCH(QRect, bounds);
        FormFixture f;
        TForm1* form = f.start();
        QVERIFY(form);
        // The design size; the start-up gave the list its default width instead.
        form->resize(550, 378);
        form->ListBox1->SetWidth(185);
        auto* control = form->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->metaObject()->className(), className.toLatin1());
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(control->geometry(), bounds);
    }

    void windowAndTexts()
    {
        FormFixture f;
        TForm1* form = f.start();
        QCOMPARE(form->windowTitle(), QStringLiteral("カレンダー"));
        QCOMPARE(form->Button1->text(), QStringLiteral("登録(S)"));
        QCOMPARE(form->Button2->text(), QStringLiteral("終了(X)"));
        // A mnemonic would bind Alt+S and Alt+X, which the window must not have.
        QVERIFY(form->Button1->shortcut().isEmpty());
        QVERIFY(form->Button2->shortcut().isEmpty());
        QVERIFY(!form->ComboBox1->isVisible());
        QCOMPARE(form->ComboBox1->currentIndex(), -1);
        QCOMPARE(form->Label1->text(), QString());
        QCOMPARE(TForm1Probe::DBFile(form), f.dbPath());
    }

    void userLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("bar"); // the centre calendar's month and today buttons
        QTest::addColumn<QStringList>("menu"); // a text field's context menu, as Qt words it
        QTest::newRow("Japanese") << "ja_JP" << QStringList{"3月", "今日"}
                                  << QStringList{"元に戻す(&U)", "やり直す(&R)", "切り取り(&T)", "コピー(&C)",
                                                 "貼り付け(&P)", "削除", "すべてを選択"};
        QTest::newRow("C") << "C" << QStringList{"March", "Today"}
                           << QStringList{"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"};
    }
    // The start-up brings the calendars' own texts and Qt's (the text fields' context
    // menus) into the user's language; the window's Japanese texts stay as they are
    // under any locale.
    void userLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, bar);
        QFETCH(QStringList, menu);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        Application->Initialize();
        FormFixture f;
        TForm1* form = f.start();
        const QStringList shown{form->Calendar3->findChild<QToolButton*>("monthButton")->text(),
                                form->Calendar3->findChild<QToolButton*>("today")->text()};
        // The commands without their shortcuts, which follow a tab.
        auto commands = [](std::unique_ptr<QMenu> contextMenu) {
            QStringList texts;
            for (const QAction* action : contextMenu->actions())
                if (!action->isSeparator())
                    texts << action->text().section(u'\t', 0, 0);
            return texts;
        };
        const QStringList titleMenu = commands(std::unique_ptr<QMenu>(form->Edit1->createStandardContextMenu()));
        const QStringList bodyMenu = commands(std::unique_ptr<QMenu>(form->Memo1->createStandardContextMenu()));
        QLocale::setDefault(before);
        Application->Initialize();
        QCOMPARE(shown, bar);
        QCOMPARE(titleMenu, menu);
        QCOMPARE(bodyMenu, menu);
        QCOMPARE(form->windowTitle(), QStringLiteral("カレンダー"));
        QCOMPARE(form->Button1->text(), QStringLiteral("登録(S)"));
        QCOMPARE(form->Button2->text(), QStringLiteral("終了(X)"));
    }

    void accessibleNames_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("title") << "Edit1" << QAccessible::EditableText << "題名";
        QTest::newRow("body") << "Memo1" << QAccessible::EditableText << "本文";
        QTest::newRow("month's entries") << "ListBox1" << QAccessible::List << "その月の日記";
        // Named by its message, of which there is none yet.
        QTest::newRow("status bar") << "StatusBar1" << QAccessible::StatusBar << "";
    }
    // What a screen reader says of the controls: short names in the window's language.
    void accessibleNames()
    {
        QFETCH(QString, control);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        FormFixture f;
        TForm1* form = f.start();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(form->findChild<QWidget*>(control));
        QVERIFY(iface);
        QCOMPARE(iface->role(), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
    }

    // Each new message in the status bar is announced, as Qt's own status bar does
    // with its messages: the title's hint on entering it, the outcome of registering.
    void statusMessagesAreAnnounced()
    {
        FormFixture f;
        TForm1* form = f.start();
        const ScreenReader reader;
        form->Edit1->setFocus();
        QCOMPARE(statusAnnouncements, QStringList{"題名を入力して下さい。"});
        form->Edit1->setText(QStringLiteral("晴れ"));
        form->Memo1->SetText(QStringLiteral("散歩"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(statusAnnouncements.last(), QStringLiteral("○登録出来ました"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(statusAnnouncements.last(), QStringLiteral("○変更登録出来ました"));
        QCOMPARE(QAccessible::queryAccessibleInterface(form->StatusBar1)->text(QAccessible::Name),
                 QStringLiteral("○変更登録出来ました"));
    }

    // Resizing keeps the status bar's children where they are and re-docks the rest.
    void resizeKeepsDocking()
    {
        FormFixture f;
        TForm1* form = f.start();
        form->resize(800, 600);
        QCOMPARE(form->Button1->pos(), QPoint(2, 2));
        QCOMPARE(form->Label1->pos(), QPoint(200, 5));
        QCOMPARE(form->StatusBar1->geometry(), QRect(0, 574, 800, 26));
        QCOMPARE(form->Calendar2->x(), 800 - 182);
        QCOMPARE(form->Calendar3->x(), (800 - 182) / 2);
        QCOMPARE(form->ListBox1->height(), 600 - 164 - 26);
        QCOMPARE(form->Memo1->geometry().bottomRight(), QPoint(form->Panel2->width() - 1, 600 - 164 - 26 - 1));
    }

    void splitterKeepsTheListAtLeast20Wide()
    {
        FormFixture f;
        TForm1* form = f.start();
        form->resize(640, 480);
        const int before = form->ListBox1->width();
        QTest::mousePress(form->Splitter1, Qt::LeftButton, {}, QPoint(2, 50));
        QTest::mouseMove(form->Splitter1, QPoint(2 + 60, 50));
        QCOMPARE(form->ListBox1->width(), before + 60);
        QCOMPARE(form->Splitter1->x(), before + 60);
        QCOMPARE(form->ListBox1->Width(), float(before + 60));
        QTest::mouseMove(form->Splitter1, QPoint(2 - 2000 + 60, 50));
        QCOMPARE(form->ListBox1->width(), 20);
        QTest::mouseRelease(form->Splitter1, Qt::LeftButton, {}, QPoint(2, 50));
    }

    void calendarsAroundToday_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("left");
        QTest::addColumn<QDate>("right");
        QTest::newRow("31 March") << QDate(2026, 3, 31) << QDate(2026, 2, 28) << QDate(2026, 4, 30);
        QTest::newRow("31 March, leap year") << QDate(2028, 3, 31) << QDate(2028, 2, 29) << QDate(2028, 4, 30);
        QTest::newRow("31 January") << QDate(2026, 1, 31) << QDate(2025, 12, 31) << QDate(2026, 2, 28);
        QTest::newRow("December") << QDate(2026, 12, 12) << QDate(2026, 11, 12) << QDate(2027, 1, 12);
    }
    void calendarsAroundToday()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, left);
        QFETCH(QDate, right);
        FormFixture f;
        SetNowForTesting([today] { return TDateTime{today, QTime(21, 15)}; });
        Application->CreateForm(Form1);
        QVERIFY(Application->CreateMainForm());
        for (TCalendar* c : {Form1->Calendar1, Form1->Calendar2, Form1->Calendar3})
            QCOMPARE(c->Date().time, QTime(0, 0));
        QCOMPARE(Form1->Calendar1->Date().date, left);
        QCOMPARE(Form1->Calendar2->Date().date, right);
        QCOMPARE(Form1->Calendar3->Date().date, today);
        QCOMPARE(TForm1Probe::NowDay(Form1), (TDateTime{today, QTime(21, 15)}));
    }

    void exitButtonClosesThroughTheCloseHandler()
    {
        FormFixture f;
        TForm1* form = f.start();
        const auto closes = countCloses(form);
        QCOMPARE(f.run([form] { QTest::mouseClick(form->Button2, Qt::LeftButton); }), 0);
        QCOMPARE(*closes, 1);
        QVERIFY(!Form1);
    }

    void closeCommands_data()
    {
        QTest::addColumn<bool>("closeKey");
        QTest::newRow("Ctrl+W") << true;
        QTest::newRow("title bar close button") << false;
    }
    void closeCommands()
    {
        QFETCH(bool, closeKey);
        FormFixture f;
        TForm1* form = f.start();
        const auto closes = countCloses(form);
        QCOMPARE(f.run([form, closeKey] {
            if (closeKey)
                QTest::keyClick(form, Qt::Key_W, Qt::ControlModifier);
            else
                form->close();
        }),
                 0);
        QCOMPARE(*closes, 1);
    }

    void quitSkipsTheCloseHandler_data()
    {
        QTest::addColumn<bool>("sessionEnd");
        QTest::newRow("Ctrl+Q") << false;
        QTest::newRow("end of the session") << true;
    }
    // Quitting ends the loop without the close handler. The session manager's end of
    // the session reaches Qt as a Quit event, which would close every window.
    void quitSkipsTheCloseHandler()
    {
        QFETCH(bool, sessionEnd);
        FormFixture f;
        TForm1* form = f.start();
        int closes = 0;
        form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
        QCOMPARE(f.run([form, sessionEnd] {
            if (sessionEnd) {
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(qApp, &quit);
            } else {
                QTest::keyClick(form, Qt::Key_Q, Qt::ControlModifier);
            }
        }),
                 0);
        QCOMPARE(closes, 0);
    }

    // An error that leaves the close handler is shown; the window stays open and the
    // loop goes on, whichever road the close came by.
    void closeHandlerErrorKeepsTheWindow_data() { closeCommands_data(); }
    void closeHandlerErrorKeepsTheWindow()
    {
        QFETCH(bool, closeKey);
        FormFixture f;
        TForm1* form = f.start();
        form->OnClose = [](TObject*, TCloseAction&) { throw EConvertError(QStringLiteral("disk full")); };
        QStringList boxes;
        bool stillOpen = false;
        QCOMPARE(f.run([&] {
            boxes = CloseBoxes([&] {
                if (closeKey)
                    QTest::mouseClick(form->Button2, Qt::LeftButton);
                else
                    form->close();
            });
            stillOpen = form->isVisible();
            Application->Terminate();
        }),
                 0);
        QCOMPARE(boxes, QStringList{QStringLiteral("disk full")});
        QVERIFY(stillOpen);
    }

    void creationErrorEndsTheStartUp()
    {
        FormFixture f;
        // A folder standing where the database file belongs cannot be opened.
        QVERIFY(QDir().mkpath(f.dbPath()));
        Application->CreateForm(Form1);
        QVERIFY(!Application->CreateMainForm());
        QVERIFY(!Form1);
        QVERIFY(!Application->MainForm());
    }

    void yearBoxAndTheTitleHint_data()
    {
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<int>("key");
        QTest::newRow("centre, Escape") << "Calendar3" << int(Qt::Key_Escape);
        QTest::newRow("centre, Return") << "Calendar3" << int(Qt::Key_Return);
        QTest::newRow("centre, Tab") << "Calendar3" << int(Qt::Key_Tab);
        QTest::newRow("centre, Shift+Tab") << "Calendar3" << int(Qt::Key_Backtab);
        QTest::newRow("left, Tab") << "Calendar1" << int(Qt::Key_Tab);
        QTest::newRow("right, Tab") << "Calendar2" << int(Qt::Key_Tab);
    }
    // A calendar's year box takes the keyboard from the title field, which so loses its
    // hint. Whichever key leaves the box, the keyboard goes back to that calendar's days
    // (Escape drops the year typed, the others take it), and coming back into the title
    // field shows the hint again.
    void yearBoxAndTheTitleHint()
    {
        QFETCH(QString, calendar);
        QFETCH(int, key);
        FormFixture f;
        TForm1* form = f.start();
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowActive(form));
        auto* cal = form->findChild<TCalendar*>(calendar);
        QVERIFY(cal);
        QTest::mouseClick(form->Edit1, Qt::LeftButton);
        QCOMPARE(form->Label1->text(), TitleHint);

        QTest::mouseClick(cal->findChild<QToolButton*>("yearButton"), Qt::LeftButton);
        auto* box = cal->findChild<QSpinBox*>("yearBox");
        QVERIFY(box && box->hasFocus());
        QCOMPARE(form->Label1->text(), QString());
        const int year = cal->Date().date.year();
        QTest::keyClicks(box, QString::number(year + 2));
        QTest::keyClick(box, Qt::Key(key));
        QVERIFY(!box->isVisible());
        QCOMPARE(QApplication::focusWidget(), cal->findChild<QWidget*>("dayGrid"));
        QCOMPARE(cal->Date().date.year(), key == Qt::Key_Escape ? year : year + 2);
        QCOMPARE(form->Label1->text(), QString());

        QTest::mouseClick(form->Edit1, Qt::LeftButton);
        QCOMPARE(form->Label1->text(), TitleHint);
    }

    // A menu opened over the window leaves the keyboard with the title field: its hint
    // stays, and no new one is shown when the menu closes.
    void titleHintStaysUnderTheMonthList()
    {
        FormFixture f;
        TForm1* form = f.start();
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTest::mouseClick(form->Edit1, Qt::LeftButton);
        QCOMPARE(form->Label1->text(), TitleHint);
        form->Label1->setText(QStringLiteral("other"));
        QTest::mouseClick(form->Calendar3->findChild<QToolButton*>("monthButton"), Qt::LeftButton);
        auto* list = form->Calendar3->findChild<QMenu*>("monthList");
        QVERIFY(list);
        QVERIFY(QTest::qWaitForWindowExposed(list));
        QCOMPARE(form->Label1->text(), QStringLiteral("other"));
        QTest::keyClick(list, Qt::Key_Escape);
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
        QCOMPARE(form->Label1->text(), QStringLiteral("other"));
    }
};

QTEST_MAIN(TestForm)
#include "tst_form.moc"
