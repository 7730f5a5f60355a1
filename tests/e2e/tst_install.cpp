#include "tests/support/TestEnvironment.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Windows.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {
const QString mainTitle = QStringLiteral("Vanto播放器");
const QList<int> iconSizes = {16, 24, 32, 48, 64, 128, 256};

struct Run {
    int exitCode = -1;
    QString output; // stdout and stderr together
};

Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(Waits::eventMs) || process.exitStatus() != QProcess::NormalExit) {
        result.output = program + QStringLiteral(" did not finish: ") + process.errorString();
        return result;
    }
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// The keys of a desktop file's [Desktop Entry] group, as written (Name[en] stays one key).
QMap<QString, QString> desktopEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QMap<QString, QString> entry;
    bool inEntry = false;
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.startsWith('[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (inEntry && equals > 0 && !line.startsWith('#'))
            entry.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return entry;
}

// The text of every element called `name` in an XML file, keyed by its xml:lang
// ("" when it has none), and the given attribute of the element if `attribute` is set.
QMap<QString, QString> xmlTexts(const QString &path, const QString &name,
                                const QString &attribute = {})
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QMap<QString, QString> texts;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != name)
            continue;
        const QString lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
        texts.insert(lang, attribute.isEmpty() ? xml.readElementText()
                                               : xml.attributes().value(attribute).toString());
    }
    return texts;
}

// The two words of a window's WM_CLASS (instance, class) as xprop prints them.
QStringList wmClassOf(const QString &windowId)
{
    const Run xprop = run(QStringLiteral("xprop"), {"-id", windowId, "WM_CLASS"});
    QStringList words;
    const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    for (auto it = quoted.globalMatch(xprop.output); it.hasNext();)
        words.append(it.next().captured(1));
    return words;
}
} // namespace

class TestInstall : public QObject {
    Q_OBJECT
    TestEnvironment m_environment;
    QTemporaryDir m_prefix;

    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

    static QStringList expectedFiles()
    {
        QStringList files = {"bin/vanto", VANTO_PLAYER_MODULE_DIR "/vanto-player.so", "share/applications/vanto.desktop",
                             "share/metainfo/vanto.metainfo.xml",
                             "share/icons/hicolor/scalable/apps/vanto.svg"};
        for (const int size : iconSizes)
            files.append(QStringLiteral("share/icons/hicolor/%1x%1/apps/vanto.png").arg(size));
        return files;
    }

private slots:
    // Installs this build tree the way a user does, only into a folder of the test's own
    // and naming the component, so that the manifest of a real install stays as it is.
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        const Run install = run(QStringLiteral(VANTO_CMAKE),
                                {"--install", VANTO_BUILD_DIR, "--prefix", m_prefix.path(),
                                 "--component", VANTO_INSTALL_COMPONENT});
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    }

    // Nothing more and nothing less: an uninstall goes by this list.
    void manifestListsTheInstalledFiles()
    {
        QFile manifest(QStringLiteral(VANTO_BUILD_DIR "/install_manifest_" VANTO_INSTALL_COMPONENT
                                      ".txt"));
        QVERIFY2(manifest.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(manifest.fileName()));
        QStringList listed = QString::fromUtf8(manifest.readAll()).split('\n', Qt::SkipEmptyParts);
        QStringList expected;
        for (const QString &file : expectedFiles())
            expected.append(installed(file));
        listed.sort();
        expected.sort();
        QCOMPARE(listed, expected);
    }

    void installsFile_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString &file : expectedFiles())
            QTest::newRow(qPrintable(file)) << file;
    }

    void installsFile()
    {
        QFETCH(QString, path);
        const QFileInfo file(installed(path));
        QVERIFY2(file.isFile(), qPrintable(file.filePath()));
        QVERIFY2(file.size() > 0, qPrintable(file.filePath()));
        if (path.startsWith(QStringLiteral("bin/")))
            QVERIFY(file.isExecutable());
    }

    // Each fixed-size icon is as large as its folder says and shows the rounded tile:
    // filled in the middle, clear in the corner.
    void iconHasItsSize_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : iconSizes)
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    void iconHasItsSize()
    {
        QFETCH(int, size);
        const QString path =
            installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/vanto.png").arg(size));
        const QImage icon(path);
        QVERIFY2(!icon.isNull(), qPrintable(path));
        QCOMPARE(icon.size(), QSize(size, size));
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    }

    void scalableIconIsSvg()
    {
        QFile file(installed(QStringLiteral("share/icons/hicolor/scalable/apps/vanto.svg")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), QStringLiteral("svg"));
        QVERIFY(!xml.attributes().value(QStringLiteral("viewBox")).isEmpty());
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }

    void desktopEntryValidates()
    {
        const Run check = run(QStringLiteral("desktop-file-validate"),
                              {installed(QStringLiteral("share/applications/vanto.desktop"))});
        // Warnings and hints come without a failing exit code: none is accepted either.
        QVERIFY2(check.exitCode == 0 && check.output.trimmed().isEmpty(), qPrintable(check.output));
    }

    // What the desktop entry names is what was installed, and it offers the player for
    // the media it plays.
    void desktopEntryNamesTheInstalledProgram()
    {
        const auto entry = desktopEntry(installed(QStringLiteral("share/applications/vanto.desktop")));
        QCOMPARE(entry.value("Type"), QStringLiteral("Application"));
        QCOMPARE(entry.value("Name"), mainTitle);
        QCOMPARE(entry.value("Name[zh_CN]"), mainTitle);
        QCOMPARE(entry.value("Name[en]"), QStringLiteral("Vanto Player"));
        QCOMPARE(entry.value("Terminal"), QStringLiteral("false"));

        const QStringList exec = entry.value("Exec").split(' ');
        QCOMPARE(exec.size(), 2);
        QVERIFY(QFileInfo(installed("bin/" + exec.at(0))).isExecutable());
        QCOMPARE(exec.at(1), QStringLiteral("%F")); // any number of local files
        QVERIFY(QFileInfo::exists(
            installed("share/icons/hicolor/scalable/apps/" + entry.value("Icon") + ".svg")));

        QStringList types = entry.value("MimeType").split(';', Qt::SkipEmptyParts);
        for (const char *type :
             {"video/mpeg", "video/x-msvideo", "audio/x-wav", "audio/wav", "audio/mpeg",
              "audio/mp3", "video/mp4", "video/x-matroska", "video/webm", "video/quicktime",
              "audio/flac", "audio/ogg", "audio/x-vorbis+ogg", "audio/aac", "audio/mp4",
              "video/x-ms-wmv", "audio/x-ms-wma"})
            QVERIFY2(types.contains(QLatin1String(type)), type);
        QCOMPARE(types.removeDuplicates(), 0);
    }

    void metainfoValidates()
    {
        // --strict fails on every info as well, --pedantic adds the least of them.
        const Run check = run(QStringLiteral("appstreamcli"),
                              {"validate", "--no-net", "--strict", "--pedantic",
                               installed(QStringLiteral("share/metainfo/vanto.metainfo.xml"))});
        QVERIFY2(check.exitCode == 0, qPrintable(check.output));
    }

    void metainfoDescribesThisBuild()
    {
        const QString metainfo = installed(QStringLiteral("share/metainfo/vanto.metainfo.xml"));
        QCOMPARE(xmlTexts(metainfo, "release", "version").value(""), QStringLiteral(VANTO_VERSION));
        QCOMPARE(xmlTexts(metainfo, "name").value(""), mainTitle);
        QCOMPARE(xmlTexts(metainfo, "name").value("en"), QStringLiteral("Vanto Player"));
        const QString launchable = xmlTexts(metainfo, "launchable").value("");
        QVERIFY2(QFileInfo::exists(installed("share/applications/" + launchable)),
                 qPrintable(launchable));
        const QString binary = xmlTexts(metainfo, "binary").value("");
        QVERIFY2(QFileInfo(installed("bin/" + binary)).isExecutable(), qPrintable(binary));
    }

    // A desktop shell ties the running window to its entry by StartupWMClass, so it must
    // be what the installed program's windows really carry.
    void runningProgramMatchesStartupWmClass()
    {
        m_environment.writeMpvConfig(TestEnvironment::nullAudioConfig());
        const QString wmClass =
            desktopEntry(installed(QStringLiteral("share/applications/vanto.desktop")))
                .value("StartupWMClass");
        QCOMPARE(wmClass, QStringLiteral("vanto"));

        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(installed(QStringLiteral("bin/vanto")), {});
        QVERIFY2(program.waitForStarted(Waits::eventMs), qPrintable(program.errorString()));
        QVERIFY2(waitForMappedWindow(program.processId(), mainTitle, Waits::eventMs),
                 "the installed program showed no main window");

        const Run windows = run(QStringLiteral("xdotool"),
                                {"search", "--onlyvisible", "--pid",
                                 QString::number(program.processId())});
        const QStringList ids = windows.output.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(!ids.isEmpty(), qPrintable(windows.output));
        // Shells compare it with the instance name and with the class.
        for (const QString &id : ids) {
            const QStringList words = wmClassOf(id);
            QVERIFY2(words.size() == 2 && words.contains(wmClass), qPrintable(words.join(", ")));
        }

        program.terminate();
        QVERIFY(program.waitForFinished(Waits::eventMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
