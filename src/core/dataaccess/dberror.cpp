#include "core/dataaccess/dberror.h"

DbError::DbError(Kind kind, QString message, QString detail)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(std::move(message)),
      m_detail(std::move(detail)) {}

QString DbError::fullText() const {
    return m_detail.isEmpty() ? m_message : m_message + QLatin1Char('\n') + m_detail;
}
