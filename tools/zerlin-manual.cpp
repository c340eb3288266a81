// zerlin-manual: turns the Markdown user manual into a paginated PDF with a list of
// contents, page footers and its pictures. Runs at build time on the offscreen platform.
//
//   zerlin-manual --title TITLE [--contents TEXT] [--font FAMILY] [--images DIR]...
//                 INPUT.md OUTPUT.pdf
//
// Pictures named in the text are looked up beside INPUT.md and then in each --images
// folder; a picture that is found nowhere fails the build rather than leaving a hole.
// Level-2 headings start a new page and, with level-3 headings, make up the contents.

#include <QAbstractTextDocumentLayout>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int resolution = 300;   // dots per inch of the PDF's page coordinates
constexpr qreal layoutDpi = 96.0; // what picture sizes in the text are measured in
constexpr qreal footerMm = 9.0;   // room below the text for the page footer

struct Heading
{
    QTextBlock block;
    int level = 0;
    QTextBlock tocBlock;
};

qreal mmToDots(qreal mm)
{
    return mm / 25.4 * resolution;
}

// Tab stops, indents and picture sizes are given at the screen's resolution and scaled
// to the page by the layout.
qreal dotsToLayout(qreal dots)
{
    return dots * layoutDpi / resolution;
}

// Finds every picture, loads it into the document and narrows the wide ones to the
// text width. Returns the names that could not be found.
QStringList loadPictures(QTextDocument &doc, const QStringList &folders, qreal textWidthDots)
{
    QStringList missing;
    const qreal maxWidth = dotsToLayout(textWidthDots);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            QImage image;
            for (const QString &folder : folders) {
                const QString path = QDir(folder).filePath(format.name());
                if (QFileInfo::exists(path) && image.load(path))
                    break;
            }
            if (image.isNull()) {
                missing << format.name();
                continue;
            }
            doc.addResource(QTextDocument::ImageResource, QUrl(format.name()), image);
            const qreal scale = qMin<qreal>(1.0, maxWidth / image.width());
            format.setWidth(image.width() * scale);
            format.setHeight(image.height() * scale);
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
    return missing;
}

std::vector<Heading> chapterHeadings(QTextDocument &doc)
{
    std::vector<Heading> headings;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level == 2 || level == 3)
            headings.push_back({block, level, QTextBlock()});
    }
    return headings;
}

// Inserts the list of contents before the first chapter: one line per heading, its page
// number at a right tab stop. The numbers are placeholders until the layout is known.
bool insertContents(QTextDocument &doc, std::vector<Heading> &headings, const QString &caption,
                    qreal textWidth)
{
    if (headings.empty())
        return false;
    // New blocks go after the end of the block before the first chapter.
    QTextCursor cursor(headings.front().block.previous());
    cursor.movePosition(QTextCursor::EndOfBlock);

    QTextBlockFormat captionBlock;
    captionBlock.setTopMargin(12);
    captionBlock.setBottomMargin(6);
    QTextCharFormat captionChar;
    captionChar.setFontWeight(QFont::Bold);
    captionChar.setFontPointSize(doc.defaultFont().pointSizeF() * 1.4);
    cursor.insertBlock(captionBlock, captionChar);
    cursor.insertText(caption);

    for (Heading &h : headings) {
        QTextBlockFormat line;
        line.setIndent(h.level - 2);
        const qreal indent = (h.level - 2) * doc.indentWidth();
        line.setTabPositions(
            {QTextOption::Tab(dotsToLayout(textWidth) - indent, QTextOption::RightTab)});
        QTextCharFormat text;
        text.setFontWeight(h.level == 2 ? QFont::Bold : QFont::Normal);
        cursor.insertBlock(line, text);
        cursor.insertText(h.block.text() + QStringLiteral("\t000"));
        h.tocBlock = cursor.block();
    }
    // The first chapter starts on a page of its own, after the contents.
    QTextBlockFormat breakBefore;
    breakBefore.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    QTextCursor(headings.front().block).mergeBlockFormat(breakBefore);
    return true;
}

int pageOf(QTextDocument &doc, const QTextBlock &block)
{
    // The middle of the first line: a block's rectangle may start on the page before, in
    // the room left by a page break.
    const QRectF rect = doc.documentLayout()->blockBoundingRect(block);
    const qreal y
        = block.layout()->lineCount() > 0
              ? block.layout()->position().y() + block.layout()->lineAt(0).rect().center().y()
              : rect.top();
    return int(y / doc.pageSize().height()) + 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Fonts and the text layout need a GUI application, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Turns a Markdown manual into a PDF."));
    parser.addHelpOption();
    const QCommandLineOption titleOption(QStringLiteral("title"), QStringLiteral("Title."),
                                         QStringLiteral("TEXT"));
    const QCommandLineOption contentsOption(QStringLiteral("contents"),
                                            QStringLiteral("Caption of the contents."),
                                            QStringLiteral("TEXT"), QStringLiteral("Contents"));
    const QCommandLineOption fontOption(QStringLiteral("font"), QStringLiteral("Font family."),
                                        QStringLiteral("FAMILY"), QStringLiteral("DejaVu Sans"));
    const QCommandLineOption imagesOption(QStringLiteral("images"),
                                          QStringLiteral("Another folder of pictures."),
                                          QStringLiteral("DIR"));
    parser.addOptions({titleOption, contentsOption, fontOption, imagesOption});
    parser.addPositionalArgument(QStringLiteral("input"), QStringLiteral("Markdown file."));
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("PDF file."));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "zerlin-manual: expected INPUT.md OUTPUT.pdf\n");
        return 2;
    }

    QFile input(args.at(0));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zerlin-manual: cannot read %s\n", qPrintable(args.at(0)));
        return 1;
    }
    // A line break inside a Chinese sentence is no space: join such lines before Markdown
    // turns the break into one.
    QString markdown = QString::fromUtf8(input.readAll());
    markdown.replace(
        QRegularExpression(QStringLiteral("(?<=[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}])\\n(?=[\\x{"
                                          "3000}-\\x{9fff}\\x{ff00}-\\x{ffef}])")),
        QString());
    const QString title = parser.value(titleOption);

    QPdfWriter writer(args.at(1));
    writer.setResolution(resolution);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 18, 20, 14), QPageLayout::Millimeter);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Zerlin"));
    const QRectF paintRect = writer.pageLayout().paintRectPixels(resolution);
    const QSizeF body(paintRect.width(), paintRect.height() - mmToDots(footerMm));

    QTextDocument doc;
    QFont font(parser.value(fontOption));
    font.setPointSizeF(10);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setMarkdown(markdown);
    doc.setMetaInformation(QTextDocument::DocumentTitle, title);

    QStringList folders{QFileInfo(args.at(0)).absolutePath()};
    folders += parser.values(imagesOption);
    const QStringList missing = loadPictures(doc, folders, body.width());
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "zerlin-manual: pictures not found: %s\n",
                     qPrintable(missing.join(QStringLiteral(", "))));
        return 1;
    }

    std::vector<Heading> headings = chapterHeadings(doc);
    for (size_t i = 1; i < headings.size(); ++i) {
        if (headings[i].level != 2)
            continue;
        QTextCursor cursor(headings[i].block);
        QTextBlockFormat breakBefore;
        breakBefore.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        cursor.mergeBlockFormat(breakBefore);
    }
    doc.setIndentWidth(dotsToLayout(mmToDots(6)));
    const bool contents = insertContents(doc, headings, parser.value(contentsOption), body.width());

    // The page numbers come from laying out a copy: a layout edited after the fact leaves
    // blocks behind. They take the room of their placeholders, so the pages stay the same.
    if (contents) {
        std::unique_ptr<QTextDocument> probe(doc.clone());
        probe->documentLayout()->setPaintDevice(&writer);
        probe->setPageSize(body);
        for (const Heading &h : headings) {
            const int page = pageOf(*probe, probe->findBlockByNumber(h.block.blockNumber()));
            QTextCursor number(h.tocBlock);
            number.movePosition(QTextCursor::EndOfBlock);
            number.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, 3);
            number.insertText(QString::number(page));
        }
    }

    doc.documentLayout()->setPaintDevice(&writer);
    doc.setPageSize(body);
    const int pages = doc.pageCount();
    QPainter painter(&writer);
    if (!painter.isActive()) {
        std::fprintf(stderr, "zerlin-manual: cannot write %s\n", qPrintable(args.at(1)));
        return 1;
    }
    QFont footerFont = font;
    footerFont.setPointSizeF(8);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.save();
        const QRectF clip(0, page * body.height(), body.width(), body.height());
        painter.translate(0, -clip.top());
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        doc.documentLayout()->draw(&painter, context);
        painter.restore();

        painter.setFont(footerFont);
        painter.setPen(Qt::darkGray);
        const QRectF footer(0, paintRect.height() - mmToDots(footerMm * 0.6), body.width(),
                            mmToDots(footerMm * 0.6));
        painter.drawLine(footer.topLeft(), footer.topRight());
        painter.drawText(footer, Qt::AlignLeft | Qt::AlignBottom, title);
        painter.drawText(footer, Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("%1 / %2").arg(page + 1).arg(pages));
    }
    if (!painter.end()) {
        std::fprintf(stderr, "zerlin-manual: cannot write %s\n", qPrintable(args.at(1)));
        return 1;
    }
    return 0;
}
