#pragma once
// Rows of a table changed or removed through a connection since it opened, plus every rollback on
// it: a query that keeps what it found between its runs tells by this stamp that none of the rows
// it read has been rewritten since. Added rows are not counted: they take new row ids. The stamp
// names the connection's opening too, so that a stamp of a connection closed and opened again
// never matches an earlier one.

#include <QtGlobal>
#include <string_view>

namespace ravok::storage {

class Connection;

struct RewriteStamp {
  quint64 opening = 0;
  quint64 rows = 0;
  bool operator==(const RewriteStamp&) const = default;
};

RewriteStamp rewritesOf(const Connection& connection, std::string_view table);

}  // namespace ravok::storage
