#pragma once
// Numbers the queries of one kind that a page sends, so that only the reply to the latest one
// fills the page: replies come back in any order, and an older one would show a result that the
// page's boxes no longer ask for. One member per kind of query, beside the page's other state.
#include <QString>
#include <QtGlobal>
#include <functional>
#include <utility>

class LatestQuery {
public:
    using Handler = std::function<void(const QString&)>;

    // Counts a new query and wraps its reply handler: it runs only when no newer query was
    // counted since. The page that owns this member must also be the request's context.
    Handler Numbered(Handler handler)
    {
        const quint64 query = ++last_;
        return [this, query, handler = std::move(handler)](const QString& reply) {
            if (query == last_)
                handler(reply);
        };
    }

private:
    quint64 last_ = 0;
};
