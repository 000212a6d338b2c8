
// The saves chosen, picked or dropped come in through take and are checked
// read-only, one after another; those whose check found the bug and that
// this browser can repair in place wait for the player's leave (one Allow
// for all of them, under the rows), the rest are done at once. What became
// of each batch is summed up at the top of the results, and brought into
// view with them: on a phone they are far below what the player touched.
// Owns #allow, #allow-button and #announce.
function checksOf(inPlace, route, words, rows, table, batches) {
    const { t, say } = words;

    // Checks run one after another, in the order the saves came.
    let queue = Promise.resolve();

    function inTurn(job) {
        queue = queue.then(job);
        return queue;
    }

    // What became of a batch of saves, for the announcement: how many of
    // each kind rows.show gives, and those waiting for Allow.
    function tally() {
        return { checked: 0, inPlace: 0, copy: 0, healthy: 0, waiting: 0, leftAlone: 0 };
    }

    // The summary: the count checked, then each kind that some save came
    // to (a count of none is never said).
    function announce(counts) {
        if (counts.checked === 0)
            return;
        const kinds = [["inPlace", "countInPlace"], ["copy", "countCopies"], ["healthy", "countHealthy"],
            ["waiting", "countWaiting"], ["leftAlone", "countLeftAlone"]];
        say($("announce"), () => t("summary", {
            checked: t("checked", { count: counts.checked }),
            counts: words.list(kinds.filter(([kind]) => counts[kind] > 0).map(([kind, key]) => t(key, { count: counts[kind] }))),
        }));
    }

    // The save repaired in place, its read-only check having found the bug.
    async function writeOne(item, checked) {
        rows.writing(item);
        try {
            const { result, why, now } = await route.write(item.entry, checked);
            return rows.show(item, result, why, now);
        } catch (error) {
            return rows.failed(item, error);
        }
    }

    // Saves waiting for the player's leave to edit them, each with its
    // check: the browser grants it only from a click of the player's own,
    // on the Allow button.
    let waiting = [];

    function showAllow() {
        const allow = $("allow");
        const button = $("allow-button");
        if (waiting.length === 0) {
            allow.hidden = true;
            return;
        }
        const count = waiting.length;
        say(button, () => (count === 1 ? t("allowOne") : t("allowMany", { count })));
        allow.hidden = false;
        button.focus();
    }

    // ask, where given, is the one question for leave to write all of
    // entries (a folder's), resolving to the answer; else each save that
    // needs it is asked for itself. folders gives the subfolder that holds
    // an entry, where one does.
    async function take(entries, ask = null, folders = new Map()) {
        // Rows for many saves go in some hundreds at a time, with a frame
        // between, so that the page keeps moving.
        const items = [];
        for (let at = 0; at < entries.length; at += 500) {
            if (at > 0)
                await new Promise((resolve) => setTimeout(resolve, 20));
            items.push(...entries.slice(at, at + 500).map((entry) => rows.add(entry, folders.get(entry) || "", ask)));
        }
        return inTurn(async () => {
            const counts = tally();
            const needing = [];
            for (const item of items) {
                if (rows.gone(item))
                    continue; // the results were cleared meanwhile
                ++counts.checked;
                let checked;
                rows.working(item);
                try {
                    // Cleared meanwhile, a large save is read no further:
                    // the next saves chosen need not wait for it.
                    checked = await route.check(item.entry, true, () => rows.gone(item));
                } catch (error) {
                    ++counts[rows.failed(item, error)];
                    continue;
                }
                if (rows.gone(item))
                    continue;
                if (!route.needsWrite(item.entry, checked)) {
                    ++counts[rows.show(item, checked, "")];
                } else if (await inPlace.writeGranted(item.entry)) {
                    ++counts[await writeOne(item, checked)];
                } else {
                    rows.wait(item, checked);
                    needing.push(item);
                    ++counts.waiting;
                }
            }
            if (items.every(rows.gone))
                return;
            waiting.push(...needing);
            // Said once the rows show it, Allow with them; the focus goes
            // to Allow, else to the results.
            await batches.shownAll();
            showAllow();
            announce(counts);
            if (waiting.length === 0)
                table.bringIntoView();
        });
    }

    async function allowWaiting() {
        const asked = waiting.filter((item) => !rows.gone(item));
        waiting = [];
        showAllow();
        // The Allow button is gone: the focus goes on to the results.
        table.focusTitle();
        for (const item of asked)
            rows.tell(item, "asking");
        // One question a save, or one for a folder's saves, each from this
        // click; the answer stands for its repair.
        const answers = new Map();
        const askOnce = (ask) => {
            if (!answers.has(ask))
                answers.set(ask, ask());
            return answers.get(ask);
        };
        const granted = [];
        for (const item of asked) {
            granted.push(!rows.gone(item) && (await (item.ask === null ? inPlace.askToWrite(item.entry) : askOnce(item.ask))));
            rows.tell(item, granted.at(-1) ? "writing" : "checking");
        }
        await inTurn(async () => {
            const counts = tally();
            for (const [at, item] of asked.entries()) {
                if (rows.gone(item))
                    continue;
                ++counts.checked;
                // Refused: the copy of what was checked.
                ++counts[granted[at] ? await writeOne(item, item.checked) : rows.show(item, item.checked, "notAllowed")];
            }
            await batches.shownAll();
            announce(counts);
        });
    }

    function start() {
        $("allow-button").addEventListener("click", allowWaiting);
    }

    // Nothing waits, nothing is said.
    function reset() {
        waiting = [];
        showAllow();
        words.forget($("announce"));
        $("announce").replaceChildren();
    }

    return Object.freeze({ take, start, reset });
}
