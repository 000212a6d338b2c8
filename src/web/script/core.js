
// What the page knows of the core's rules (src/repair.h, status_of in
// src/repair.cpp), in this one table: the rest of the script asks it.
// tests/page_core_test.cpp reads it beside the core's own and fails where
// they differ. Owns no element of the page.
const core = Object.freeze({
    // The tool reads the layout byte and the defect byte right after it,
    // and nothing else.
    firstByte: 0x2266,
    bytesRead: 2,
    // The layout byte of the one layout the tool knows (sanity_value).
    layoutValue: 2,
    // Every exit status the page can see: what it means for the player
    // (the key of its words) and whether the save is well after the run.
    // Not 2: the page's stream seeks by setting a position, which cannot
    // fail. A 6 (written in place, the write failed) is never a row's: its
    // save goes on down the copy path, its row saying why.
    outcomes: Object.freeze({
        fixed: Object.freeze({ status: 0, means: "meansFixedCopy", good: true }),
        notOpened: Object.freeze({ status: 1, means: "meansNotOpened", good: false }),
        wrongLayout: Object.freeze({ status: 3, means: "meansWrongLayout", good: false }),
        notActive: Object.freeze({ status: 4, means: "meansNotActive", good: true }),
        wrongValue: Object.freeze({ status: 5, means: "meansWrongValue", good: false }),
        notWritten: Object.freeze({ status: 6, means: "notWritten", good: false }),
    }),
    // The outcome of a status, or undefined for one the core never gives.
    outcomeOf(status) {
        return Object.values(this.outcomes).find((outcome) => outcome.status === status);
    },
});
