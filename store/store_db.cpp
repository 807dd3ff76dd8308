/*
 * Hands the importers the calling thread's database connection and wraps a body between begin and
 * commit. Any exception rolls the transaction back, so nothing of a failed body stays, and then
 * reports it.
 */
#include "store/store_db.h"

#include <exception>

#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "store/xml_document.h"

db::connection& store_connection() {
    return db::get_connection();
}

void rollback_quietly(db::connection& conn) noexcept {
    try {
        conn.rollback();
    } catch (const std::exception& e) {
        report_error(e.what());
    }
}

bool run_in_transaction(const std::string& what, const std::function<void(db::connection&)>& body,
                        std::string* error_text) {
    db::connection* conn = nullptr;
    try {
        conn = &store_connection();
        conn->begin();
        body(*conn);
        conn->commit();
        return true;
    } catch (const std::exception& e) {
        // conn stays null when opening the database threw, and then there is no transaction to
        // roll back.
        if (conn) rollback_quietly(*conn);
        report_import_error(what, e.what());
        if (error_text) *error_text = e.what();
        return false;
    }
}
