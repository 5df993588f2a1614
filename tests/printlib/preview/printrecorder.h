#pragma once
// A printer object that records what a print job asks of it: the printer chosen, the paper, the
// copies, and the order of page starts and drawn pages. Pages are drawn on a picture at 300 dpi.
#include "printer.h"

#include <QImage>
#include <QPainter>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace fixture {

class PrintRecorder : public corlith::TPrinterObject {
public:
    explicit PrintRecorder(QStringList printers = {QStringLiteral("first"), QStringLiteral("second")})
        : printers_(std::move(printers))
    {
    }

    QStringList Printers() const override { return printers_; }
    QString Current() const override { return current_.isEmpty() && !printers_.isEmpty() ? printers_.first() : current_; }
    void Select(const QString& name) override
    {
        if (printers_.contains(name))
            current_ = name;
    }

    QSizeF LargestPaper(const QString& name) const override
    {
        (void)name;
        return Largest;
    }

    QPainter* BeginJob(const corlith::TPaperRequest& paper) override
    {
        ++jobs;
        Paper = paper;
        JobPrinter = Current();
        Events << QStringLiteral("begin");
        if (Refuse == Step::Begin)
            return nullptr;
        Page = QImage(600, 800, QImage::Format_RGB32);
        Page.setDotsPerMeterX(11811);  // 300 dpi
        Page.setDotsPerMeterY(11811);
        Page.fill(Qt::white);
        painter_ = std::make_unique<QPainter>(&Page);
        return painter_.get();
    }
    QRect PageRect() const override { return Page.rect(); }
    bool NewPage() override
    {
        Events << QStringLiteral("new");
        return Refuse != Step::NewPage;
    }
    void DrawingPage(int page) override
    {
        Events << QString::number(page);
        Drawn << page;
        if (page == FailOnPage)
            throw std::runtime_error("drawing failed");
    }
    bool EndJob() override
    {
        Events << QStringLiteral("end");
        painter_.reset();
        return Refuse != Step::End;
    }

    // The step of a job that the print system refuses.
    enum class Step { None, Begin, NewPage, End };
    Step Refuse = Step::None;
    int jobs = 0;
    int FailOnPage = 0;
    // The largest paper the printers take, millimetres; empty: not told.
    QSizeF Largest;
    corlith::TPaperRequest Paper;
    QString JobPrinter;
    QStringList Events;
    QList<int> Drawn;
    QImage Page;

private:
    QStringList printers_;
    QString current_;
    std::unique_ptr<QPainter> painter_;
};

} // namespace fixture
