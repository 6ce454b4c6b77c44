// SPDX-License-Identifier: MIT
// Files and folders dropped on the output field and on the source list.
#include "controls/file_drop_edit.h"
#include "controls/file_drop_list_view.h"
#include "tests/support/drag_and_drop.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Each test gets a new temporary folder from init, and url() makes files and folders in it on
// demand. The folder is removed with its contents when it is replaced or when the test object
// ends.
class FileDropTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void dropOnTheOutputField_data();
    void dropOnTheOutputField();
    void dropOnTheSourceList_data();
    void dropOnTheSourceList();
    void dropIsTakenAsACopyNeverAsAMove_data();
    void dropIsTakenAsACopyNeverAsAMove();

  private:
    // What a drag of `names` carries: the URLs of files in the test folder (a name ending in
    // "/" is made as a folder, a name starting with "missing" is not made), "web:" a web page,
    // and "text:WORDS" plain text instead of URLs.
    void fill(QMimeData* data, const QStringList& names);
    QUrl url(const QString& name);
    // `text` with "<dir>" standing for the test folder.
    QString expand(const QString& text) const;

    std::unique_ptr<QTemporaryDir> dir_;
};

void FileDropTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
}

// A "web:" name gives a fixed web address and makes nothing. A name ending in "/" makes that
// folder, with its parents. A name starting with "missing" makes nothing, and any other name makes
// an empty file. Each local name comes back as a file URL, whether it was made or not.
QUrl FileDropTest::url(const QString& name) {
    if (name.startsWith(QStringLiteral("web:")))
        return QUrl(QStringLiteral("https://varnok.example/x"));
    const QString path = dir_->filePath(name);
    if (name.endsWith(QLatin1Char('/'))) {
        QDir().mkpath(path);
    } else if (!name.startsWith(QStringLiteral("missing"))) {
        QFile file(path);
        // Opening for writing creates the empty file; the handle closes when `file` goes out of
        // scope.
        file.open(QIODevice::WriteOnly);
    }
    return QUrl::fromLocalFile(path);
}

// Each "text:" entry replaces the text before it, so only the last one is carried. URLs are set
// only if there are any, so a text-only drag carries no URL list.
void FileDropTest::fill(QMimeData* data, const QStringList& names) {
    QList<QUrl> urls;
    for (const QString& name : names) {
        if (name.startsWith(QStringLiteral("text:"))) {
            data->setText(name.mid(5));
        } else {
            urls.push_back(url(name));
        }
    }
    if (!urls.isEmpty())
        data->setUrls(urls);
}

QString FileDropTest::expand(const QString& text) const {
    QString expanded = text;
    // replace changes `expanded` in place and returns it, so the caller's text is left as it was.
    return expanded.replace(QStringLiteral("<dir>"), dir_->path());
}

// `taken` is what the drop reports back, and `after` is the field's text, with "<dir>" expanded.
// The field keeps only the first dropped path, ends a folder with exactly one slash even when it
// is named "out//", treats a path that does not exist as a file, and refuses web addresses. Plain
// text is inserted without the signal.
void FileDropTest::dropOnTheOutputField_data() {
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("announced");  // as a dropped file
    QTest::newRow("a dropped file sets the field to its path") << QStringList{"a.txt"} << ""
                                                               << "<dir>/a.txt" << true << true;
    QTest::newRow("a dropped folder gets a trailing slash") << QStringList{"out/"} << ""
                                                            << "<dir>/out/" << true << true;
    QTest::newRow("a folder named with a trailing slash still gets one slash")
        << QStringList{"out//"} << ""
        << "<dir>/out/" << true << true;
    QTest::newRow("of two dropped files only the first is taken")
        << QStringList{"a.txt", "b.txt"} << ""
        << "<dir>/a.txt" << true << true;
    QTest::newRow("a drop replaces the earlier text, it does not extend it")
        << QStringList{"a.txt"} << "/some/earlier/output.txt"
        << "<dir>/a.txt" << true << true;
    QTest::newRow("a path that does not exist is taken as a file")
        << QStringList{"missing.txt"} << ""
        << "<dir>/missing.txt" << true << true;
    QTest::newRow("a web address is not taken") << QStringList{"web:"} << "old"
                                                << "old" << false << false;
    QTest::newRow("plain text dropped on the field is inserted as into any edit field")
        << QStringList{"text:/typed/out.txt"} << ""
        << "/typed/out.txt" << true << false;
}

void FileDropTest::dropOnTheOutputField() {
    QFETCH(QStringList, dropped);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, taken);
    QFETCH(bool, announced);
    // Built unshown, with drops allowed, and preset with the row's earlier text so that the drop
    // can be seen to replace it.
    CFileDropEdit edit;
    edit.setAcceptDrops(true);
    edit.setText(before);
    QSignalSpy spy(&edit, &CFileDropEdit::fileDropped);
    QMimeData data;
    fill(&data, dropped);

    QCOMPARE(dragAndDrop(&edit, data), taken);
    QCOMPARE(edit.text(), expand(after));
    QCOMPARE(spy.size(), announced ? 1 : 0);
    // The signal's only argument is the path, which must match the field's new text.
    if (announced)
        QCOMPARE(spy.front().front().toString(), expand(after));
}

// The list announces each local path in drop order, folders without a trailing slash, whether or
// not the path exists. Web addresses are left out, and a drop with no local path left, or with
// only text, is refused.
void FileDropTest::dropOnTheSourceList_data() {
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("announced");
    QTest::newRow("three dropped files are announced one by one in drop order")
        << QStringList{"c.txt", "a.txt", "b.txt"}
        << QStringList{"<dir>/c.txt", "<dir>/a.txt", "<dir>/b.txt"};
    QTest::newRow("a dropped folder is announced without a trailing slash")
        << QStringList{"out/"} << QStringList{"<dir>/out"};
    QTest::newRow("files and folders are announced alike, nothing is filtered")
        << QStringList{"out/", "missing.txt", "a.txt"}
        << QStringList{"<dir>/out", "<dir>/missing.txt", "<dir>/a.txt"};
    QTest::newRow("web addresses among the files are left out")
        << QStringList{"a.txt", "web:", "b.txt"} << QStringList{"<dir>/a.txt", "<dir>/b.txt"};
    QTest::newRow("a drop of web addresses only is refused")
        << QStringList{"web:"} << QStringList{};
    QTest::newRow("plain text dropped on the list is refused")
        << QStringList{"text:/lists/a.txt"} << QStringList{};
}

void FileDropTest::dropOnTheSourceList() {
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, announced);
    CFileDropListView list;
    // An item view takes drops through its viewport, so drops are allowed and delivered there, not
    // on the list widget itself.
    list.viewport()->setAcceptDrops(true);
    QSignalSpy spy(&list, &CFileDropListView::fileDropped);
    QMimeData data;
    fill(&data, dropped);

    // A drop is taken exactly when there is at least one path to announce.
    QCOMPARE(dragAndDrop(list.viewport(), data), !announced.isEmpty());
    QStringList paths;
    for (const QList<QVariant>& call : spy)
        paths.push_back(call.front().toString());
    QStringList expected;
    for (const QString& path : announced)
        expected.push_back(expand(path));
    QCOMPARE(paths, expected);
    // The list only announces paths; it adds no items for them.
    QCOMPARE(list.topLevelItemCount(), 0);
}

// `offered` is the set of actions the drag allows, and `taken` is the one the drop chose. Both
// widgets prefer copy, and the list can also take a link. Neither takes a move, so a move-only
// drag is refused.
void FileDropTest::dropIsTakenAsACopyNeverAsAMove_data() {
    QTest::addColumn<bool>("onTheList");
    QTest::addColumn<int>("offered");
    QTest::addColumn<int>("taken");  // 0: refused
    const int copyOrMove = int(Qt::CopyAction | Qt::MoveAction);
    QTest::newRow("the field takes a copy-or-move drop as a copy")
        << false << copyOrMove << int(Qt::CopyAction);
    QTest::newRow("the list takes a copy-or-move drop as a copy")
        << true << copyOrMove << int(Qt::CopyAction);
    QTest::newRow("the list takes a link-or-move drop as a link")
        << true << int(Qt::LinkAction | Qt::MoveAction) << int(Qt::LinkAction);
    QTest::newRow("the field refuses a move-only drop") << false << int(Qt::MoveAction) << 0;
    QTest::newRow("the list refuses a move-only drop") << true << int(Qt::MoveAction) << 0;
}

void FileDropTest::dropIsTakenAsACopyNeverAsAMove() {
    QFETCH(bool, onTheList);
    QFETCH(int, offered);
    QFETCH(int, taken);
    CFileDropEdit edit;
    CFileDropListView list;
    list.viewport()->setAcceptDrops(true);
    QSignalSpy editSpy(&edit, &CFileDropEdit::fileDropped);
    QSignalSpy listSpy(&list, &CFileDropListView::fileDropped);
    // The cast gives both branches of the conditional the type QWidget*.
    QWidget* target = onTheList ? list.viewport() : static_cast<QWidget*>(&edit);
    Qt::DropAction action = Qt::IgnoreAction;
    bool accepted = dragAndDrop(target, {url("a.txt")}, Qt::DropActions(offered), &action);
    QCOMPARE(accepted, taken != 0);
    if (taken)
        QCOMPARE(int(action), taken);
    // Both widgets exist in every row but only one is dropped on. The summed count shows that a
    // taken drop gives exactly one signal and a refused drop gives none.
    QCOMPARE(editSpy.size() + listSpy.size(), taken ? 1 : 0);
}

QTEST_MAIN(FileDropTest)
#include "tst_file_drop.moc"
