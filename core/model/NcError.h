#pragma once
// The one exception type of the project: raised where an operation cannot go
// on (a damaged file, an I/O failure) and reported by the caller's top level.
#include <QString>
#include <stdexcept>

class ENcError : public std::runtime_error {
public:
  explicit ENcError(const QString &Message)
      : std::runtime_error(Message.toStdString()), FMessage(Message) {}
  const QString &Message() const noexcept { return FMessage; }

private:
  QString FMessage;
};
