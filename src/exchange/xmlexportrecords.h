#pragma once
// Values of the export's rows in the forms of the file.
#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>

namespace XmlExport {

QString DateValue(const QVariant &v);

// Dates repeat from row to row: each distinct one is parsed and formatted
// once per export.
class DateTexts {
public:
    QString text(const QVariant &v)
    {
        if (v.isNull())
            return {};
        if (v.metaType().id() != QMetaType::QString)
            return DateValue(v);
        const QString raw = v.toString();
        // The desktop kind's "yyyy-MM-dd" is turned around in place.
        if (raw.size() == 10 && raw[4] == u'-' && raw[7] == u'-') {
            const QChar *c = raw.constData();
            auto digit = [c](int i) { return c[i].unicode() >= '0' && c[i].unicode() <= '9'; };
            if (digit(0) && digit(1) && digit(2) && digit(3) && digit(5) && digit(6) && digit(8) && digit(9)) {
                auto num = [c](int i, int n) {
                    int r = 0;
                    for (int k = 0; k < n; ++k)
                        r = r * 10 + (c[i + k].unicode() - '0');
                    return r;
                };
                if (QDate::isValid(num(0, 4), num(5, 2), num(8, 2))) {
                    const QChar out[10] = {c[8], c[9], u'.', c[5], c[6], u'.', c[0], c[1], c[2], c[3]};
                    return QString(out, 10);
                }
            }
        }
        auto it = m_texts.constFind(raw);
        if (it == m_texts.cend())
            it = m_texts.insert(raw, DateValue(v));
        return *it;
    }

private:
    QHash<QString, QString> m_texts;
};

QString TextValue(const QVariant &v);

} // namespace XmlExport
