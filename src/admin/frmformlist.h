#pragma once
// The registry's form list (Russian only, no rights): forms by description,
// new / edit / delete, and a picker for the command list's form filter.
#include "registrylist.h"

class TFormListForm : public TRegistryListForm {
    Q_OBJECT
public:
    explicit TFormListForm(QWidget *parent = nullptr);

    // Reopens the list positioned on the id (the first row when 0 or absent).
    void GetRecords(qint64 id);
    // Select mode, the form name column hidden, 250 pixels wide, on the id.
    void PrepareAsPicker(qint64 currentId);

protected:
    void newRecord() override;
    void editRecord(int row) override;
    void deleteRecord(qint64 id) override;
    void reload(qint64 id) override { GetRecords(id); }
};
