// Files and folders dropped on the output field and on the source list.
#include "controls/file_drop_edit.h"
#include "controls/file_drop_list_view.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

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
    // The URL of `name` in the test folder; a name ending in "/" is made as a folder, a name
    // starting with "missing" is not made, "web:" names a web page.
    QUrl url(const QString& name);
    // `text` with "<dir>" standing for the test folder.
    QString expand(const QString& text) const;

    std::unique_ptr<QTemporaryDir> dir_;
};

namespace {

// Drags `urls` over `target` and drops them, the source offering `offered`; answers whether
// the drop was taken, and with which action.
bool DragAndDrop(QWidget* target, const QList<QUrl>& urls, Qt::DropActions offered = Qt::CopyAction,
                 Qt::DropAction* action = nullptr) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    if (action)
        *action = drop.dropAction();
    return drop.isAccepted();
}

}  // namespace

void FileDropTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
}

QUrl FileDropTest::url(const QString& name) {
    if (name.startsWith(QStringLiteral("web:")))
        return QUrl(QStringLiteral("https://varnok.example/x"));
    const QString path = dir_->filePath(name);
    if (name.endsWith(QLatin1Char('/'))) {
        QDir().mkpath(path);
    } else if (!name.startsWith(QStringLiteral("missing"))) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    }
    return QUrl::fromLocalFile(path);
}

QString FileDropTest::expand(const QString& text) const {
    QString expanded = text;
    return expanded.replace(QStringLiteral("<dir>"), dir_->path());
}

void FileDropTest::dropOnTheOutputField_data() {
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a dropped file sets the field to its path") << QStringList{"a.txt"} << ""
                                                               << "<dir>/a.txt" << true;
    QTest::newRow("a dropped folder gets a trailing slash") << QStringList{"out/"} << ""
                                                            << "<dir>/out/" << true;
    QTest::newRow("a folder named with a trailing slash still gets one slash")
        << QStringList{"out//"} << ""
        << "<dir>/out/" << true;
    QTest::newRow("of two dropped files only the first is taken")
        << QStringList{"a.txt", "b.txt"} << ""
        << "<dir>/a.txt" << true;
    QTest::newRow("a drop replaces the earlier text, it does not extend it")
        << QStringList{"a.txt"} << "/some/earlier/output.txt"
        << "<dir>/a.txt" << true;
    QTest::newRow("a path that does not exist is taken as a file")
        << QStringList{"missing.txt"} << ""
        << "<dir>/missing.txt" << true;
    QTest::newRow("a web address is not taken") << QStringList{"web:"} << "old"
                                                << "old" << false;
}

void FileDropTest::dropOnTheOutputField() {
    QFETCH(QStringList, dropped);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, taken);
    CFileDropEdit edit;
    edit.setAcceptDrops(true);
    edit.setText(before);
    QSignalSpy announced(&edit, &CFileDropEdit::fileDropped);
    QList<QUrl> urls;
    for (const QString& name : dropped)
        urls.push_back(url(name));

    QCOMPARE(DragAndDrop(&edit, urls), taken);
    QCOMPARE(edit.text(), expand(after));
    QCOMPARE(announced.size(), taken ? 1 : 0);
    if (taken)
        QCOMPARE(announced.front().front().toString(), expand(after));
}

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
}

void FileDropTest::dropOnTheSourceList() {
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, announced);
    CFileDropListView list;
    list.viewport()->setAcceptDrops(true);
    QSignalSpy spy(&list, &CFileDropListView::fileDropped);
    QList<QUrl> urls;
    for (const QString& name : dropped)
        urls.push_back(url(name));

    QCOMPARE(DragAndDrop(list.viewport(), urls), !announced.isEmpty());
    QStringList paths;
    for (const QList<QVariant>& call : spy)
        paths.push_back(call.front().toString());
    QStringList expected;
    for (const QString& path : announced)
        expected.push_back(expand(path));
    QCOMPARE(paths, expected);
    QCOMPARE(list.topLevelItemCount(), 0);
}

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
    QWidget* target = onTheList ? list.viewport() : static_cast<QWidget*>(&edit);
    Qt::DropAction action = Qt::IgnoreAction;
    bool accepted = DragAndDrop(target, {url("a.txt")}, Qt::DropActions(offered), &action);
    QCOMPARE(accepted, taken != 0);
    if (taken)
        QCOMPARE(int(action), taken);
    QCOMPARE(editSpy.size() + listSpy.size(), taken ? 1 : 0);
}

QTEST_MAIN(FileDropTest)
#include "tst_file_drop.moc"
