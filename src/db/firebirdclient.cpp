#include "firebirdclient.h"
#include "dberror.h"

#include <QStringList>
#include <cstring>
#include <ibase.h>
#include <iberror.h>

namespace FbBackend {

IMaster *master()
{
    static IMaster *m = fb_get_master_interface();
    return m;
}

QString statusText(const IStatus *status)
{
    char buf[2048];
    master()->getUtilInterface()->formatStatus(buf, sizeof buf, const_cast<IStatus *>(status));
    return QString::fromUtf8(buf).trimmed();
}

// Whether the status says that the attachment is gone.
bool isLost(const IStatus *status)
{
    const intptr_t *v = const_cast<IStatus *>(status)->getErrors();
    while (v && *v != isc_arg_end) {
        const intptr_t type = v[0];
        if (type == isc_arg_gds) {
            switch (v[1]) {
            // The whole network class of the client, connect errors
            // included, and the synchronization error a cut in the middle
            // of a fetch gives before the network error does.
            case isc_network_error:
            case isc_net_read_err:
            case isc_net_write_err:
            case isc_net_connect_err:
            case isc_net_connect_listen_err:
            case isc_net_event_connect_err:
            case isc_net_event_listen_err:
            case isc_net_event_connect_timeout:
            case isc_net_lookup_err:
            case isc_net_init_error:
            case isc_net_server_shutdown:
            case isc_connect_reject:
            case isc_req_sync:
            case isc_shutdown:
            case isc_att_shutdown:
            case isc_conn_lost:
            case isc_lost_db_connection:
                return true;
            default:
                break;
            }
        }
        v += type == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

// The failure of a statement as the data layer throws it. A write the
// server refused to this account is an AccessRefused: our triggers raise
// their exception with the text "TBXRIGHT", the form and the command (a
// dash for none), and a missing privilege has the SQLSTATE 28000.
[[noreturn]] void throwFailure(const IStatus *status, const QString &sql, bool lost)
{
    const QString why = statusText(status);
    if (!lost) {
        const intptr_t *v = const_cast<IStatus *>(status)->getErrors();
        for (const intptr_t *p = v; p && *p != isc_arg_end; p += p[0] == isc_arg_cstring ? 3 : 2) {
            const char *text = p[0] == isc_arg_cstring                                  ? reinterpret_cast<const char *>(p[2])
                               : (p[0] == isc_arg_string || p[0] == isc_arg_interpreted) ? reinterpret_cast<const char *>(p[1])
                                                                                        : nullptr;
            if (!text || std::strncmp(text, "TBXRIGHT", 8) != 0)
                continue;
            const QString told = p[0] == isc_arg_cstring ? QString::fromUtf8(text, int(p[1])) : QString::fromUtf8(text);
            const QStringList parts = told.split(u' ', Qt::SkipEmptyParts);
            const auto named = [&](int i) { return parts.size() > i && parts[i] != u"-" ? parts[i] : QString(); };
            throw AccessRefused(why, sql, named(1), named(2));
        }
        char state[6] = {};
        fb_sqlstate(state, v);
        if (std::strncmp(state, "28000", 5) == 0)
            throw AccessRefused(why, sql);
        for (const intptr_t *p = v; p && *p != isc_arg_end; p += p[0] == isc_arg_cstring ? 3 : 2)
            if (p[0] == isc_arg_gds && (p[1] == isc_unique_key_violation || p[1] == isc_no_dup))
                throw KeyClash(why, sql);
    }
    throw DbError(why, sql, lost);
}

} // namespace FbBackend
