
// A row for each save: first what became of the save on disk, then the
// tool's message and status (the line to quote) and what it means, and
// its state on the way there. Only the calls below change a row's state
// (ended, ask, checked); others read it. Owns no element of the page
// itself: the rows it fills are the table's.
function rowsOf(words, names, table, batches, offers) {
    const { t, say, sayWith } = words;
    const { showText, nameElement, bar } = names;
    const { later } = batches;

    // What a run's status means for the player, and what to do next.
    function meaning(result) {
        const outcome = core.outcomeOf(result.status);
        if (outcome === core.outcomes.fixed && result.file === null)
            return "meansFixedInPlace";
        if (outcome === core.outcomes.wrongValue && result.short)
            return "meansTooShort";
        return outcome ? outcome.means : "cannotRun";
    }

    // What became of the save on disk after its run, in a word and a
    // colour: only a save repaired where it is reads as done.
    function fateOf(result) {
        const outcome = core.outcomeOf(result.status);
        if (outcome === core.outcomes.fixed)
            return result.file === null ? ["repairedInPlace", "done"] : ["fateCopy", "todo"];
        if (outcome === core.outcomes.notActive)
            return ["fateHealthy", "well"];
        if (outcome === core.outcomes.wrongValue && result.short)
            return ["fateTooShort", "bad"];
        if (outcome === core.outcomes.wrongLayout || outcome === core.outcomes.wrongValue)
            return ["fateNotSave", "bad"];
        return ["fateNotOpened", "bad"];
    }

    // key's text; a reason why the save itself was not changed says so
    // first.
    function text(key) {
        return ["notAllowed", "notWritten", "changedSince"].includes(key) ? t("notChanged", { why: t(key) }) : t(key);
    }

    // A cell of row, its column's name as its label on narrow screens.
    function cell(row, label, className) {
        const made = say(row.insertCell(), () => t("cardLabel", { label: t(label) }), "data-label");
        made.className = className;
        return made;
    }

    // The message as the console shows it, without its blank lines.
    function shown(message) {
        return message.replace(/^\n+|\n+$/g, "");
    }

    // A row for entry (a File, a handle, or {name, unopenable} for a
    // folder), at once and in order: the item that the page checks. folder
    // names the subfolder of a chosen folder that holds it ("" for none);
    // ask is the one question for leave to write it with others (a
    // folder's), or null to ask for it alone.
    function add(entry, folder = "", ask = null) {
        const row = table.newRow();
        cell(row, "save", "save").append(nameElement(entry.name));
        if (folder !== "") {
            const where = document.createElement("span");
            where.className = "means";
            row.cells[0].append(sayWith(where, "inFolder", { folder: () => nameElement(folder) }));
        }
        const item = {
            entry,
            folder,
            ask,
            row,
            ended: false,
            checked: null,
            fate: cell(row, "fate", "fate"),
            messageCell: cell(row, "message", "message"),
            statusCell: cell(row, "status", "status"),
            // What became of the save, then what to do about it.
            verdict: document.createElement("strong"),
            next: document.createElement("span"),
            // The tool's message as it prints it, in English; under it, in
            // the player's language, what it means (or what is going on).
            message: document.createElement("samp"),
            means: document.createElement("span"),
        };
        item.verdict.className = "verdict";
        item.message.lang = "en";
        item.means.className = "means";
        item.messageCell.append(item.message, item.means);
        say(item.means, () => t("checking"));
        return item;
    }

    // The save's fate (key's text) leads the row, in the colour of
    // className; what to do follows it.
    function lead(item, key, className) {
        item.row.className = className;
        say(item.verdict, () => t(key));
        item.fate.replaceChildren(item.verdict, item.next);
    }

    // Whether the row is gone, the results cleared since it was added.
    function gone(item) {
        return !item.row.isConnected;
    }

    // key's text where the row says what is going on.
    function tell(item, key) {
        item.ended = true;
        say(item.means, () => t(key));
    }

    // The row of a save whose check found the bug (checked), waiting for
    // the player's leave to repair it in place.
    function wait(item, checked) {
        item.checked = checked;
        tell(item, "waitingAllow");
    }

    // The row of a save that is "changed", "gone" or "changedOrGone"
    // (where the browser does not tell which) since its check, its copy
    // withdrawn (withdrawn) or never written: what the check found is no
    // longer true of the save, so nothing says fixed, 0 or download.
    function lost(item, now, means) {
        item.message.replaceChildren();
        // No status: a dash, in no language.
        const none = document.createElement("span");
        none.translate = false;
        none.textContent = "–";
        item.statusCell.replaceChildren(none);
        say(item.means, () => t(means));
        const [fate, next] = { gone: ["fateGone", "gone"], changedOrGone: ["fateChangedOrGone", "changedOrGone"] }[now]
            ?? ["fateChanged", "changed"];
        lead(item, fate, "bad");
        sayWith(item.next, next, { name: () => nameElement(item.entry.name) });
    }

    function withdrawn(item, now) {
        lost(item, now, { gone: "meansGone", changedOrGone: "meansChangedOrGone" }[now] ?? "meansChanged");
    }

    // While the row's save is read (a large save takes seconds), the row
    // shows a bar that moves, unless its end is shown first.
    function working(item) {
        item.ended = false;
        later(() => item.ended || item.means.append(bar("checking")));
    }

    // While the row's save is written in place: the browser copies it
    // whole first, and says nothing of how far it is, so the bar moves
    // without a measure.
    function writing(item) {
        item.ended = false;
        say(item.means, () => t("writing"));
        later(() => item.ended || item.means.append(bar("writing")));
    }

    // Fills the row with the result of its save's run; why, where a handle
    // could not be repaired in place, the words' key that says why ("" for
    // none); now, where the save is "gone" since its check, says so.
    // Returns what became of the save, for the summary: "inPlace", "copy",
    // "healthy" or "leftAlone"; the row shows it with its batch.
    function show(item, result, why, now = "same") {
        item.ended = true;
        const outcome = core.outcomeOf(result.status);
        const fixed = outcome === core.outcomes.fixed;
        if (now === "gone") {
            later(() => lost(item, now, "meansGoneNow"));
            return "leftAlone";
        }
        later(() => {
            item.message.replaceChildren();
            showText(item.message, shown(result.message));
            say(item.means, () => text(meaning(result)));
            item.statusCell.textContent = String(result.status);
            lead(item, ...fateOf(result));
            if (fixed && result.file !== null && !gone(item))
                offers.offer(item.next, item.entry.name, item.folder, result, why ? () => text(why) : null, (now) => withdrawn(item, now));
        });
        if (fixed)
            return result.file !== null ? "copy" : "inPlace";
        return outcome === core.outcomes.notActive ? "healthy" : "leftAlone";
    }

    // The row of a save whose run could not start (error.reason, where
    // given, the words' key that says why).
    function failed(item, error) {
        item.ended = true;
        later(() => {
            say(item.means, () => t(error.reason || "cannotRun", { max: error.max }));
            lead(item, "fateNotOpened", "bad");
        });
        return "leftAlone";
    }

    return Object.freeze({ add, gone, tell, wait, working, writing, show, failed });
}
