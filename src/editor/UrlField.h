#pragma once

#include <QWidget>

class QLineEdit;

/// One URL of a profile launch: a muted "/" and a plain text field on a rounded field-coloured
/// ground with a hairline border.
class UrlField : public QWidget
{
    Q_OBJECT
public:
    explicit UrlField(QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_edit;
};
