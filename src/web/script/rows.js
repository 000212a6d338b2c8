
// A row for each save: what its run's status means, what became of it, and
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
        return outcome ? outcome.means : "cannotRun";
    }

    // key's text; a reason why the save itself was not changed says so
    // first.
    function text(key) {
        return ["notAllowed", "notWritten", "changedSince"].includes(key) ? t("notChanged", { why: t(key) }) : t(key);
    }

    // A cell of row, its column's name as its label on narrow screens.
    function cell(row, label) {
        return say(row.insertCell(), () => t("cardLabel", { label: t(label) }), "data-label");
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
        cell(row, "save").append(nameElement(entry.name));
        if (folder !== "") {
            const where = document.createElement("span");
            where.className = "means";
            row.cells[0].append(sayWith(where, "inFolder", { folder: () => nameElement(folder) }));
        }
        const item = {
            entry,
            ask,
            row,
            ended: false,
            checked: null,
            messageCell: cell(row, "message"),
            statusCell: cell(row, "status"),
            fate: cell(row, "fate"),
            // The tool's message as it prints it, in English; under it, in
            // the player's language, what it means (or what is going on).
            message: document.createElement("samp"),
            means: document.createElement("span"),
        };
        item.messageCell.className = "message";
        item.statusCell.className = "status";
        item.message.lang = "en";
        item.means.className = "means";
        item.messageCell.append(item.message, item.means);
        say(item.means, () => t("checking"));
        return item;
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
        tell(item, "waiting");
    }

    // The row of a copy withdrawn, the save being now "changed" or "gone":
    // what the check found is struck out, as no longer true of the save,
    // and nothing says fixed or download.
    function withdrawn(item, now) {
        for (const cell of [item.message, item.statusCell]) {
            const struck = document.createElement("del");
            struck.append(...cell.childNodes);
            cell.append(struck);
        }
        item.row.className = "bad";
        say(item.means, () => t(now === "gone" ? "meansGone" : "meansChanged"));
        sayWith(item.fate, now === "gone" ? "gone" : "changed", { name: () => nameElement(item.entry.name) });
    }

    // While the row's save is read or written (a large save repaired in
    // place takes seconds), the row shows a bar that moves, unless its
    // end is shown first.
    function working(item) {
        item.ended = false;
        later(() => item.ended || item.means.append(bar()));
    }

    // Fills the row with the result of its save's run; why, where a handle
    // could not be repaired in place, the words' key that says why ("" for
    // none). Returns what became of the save, for the summary: "inPlace",
    // "copy", "healthy" or "leftAlone"; the row shows it with its batch.
    function show(item, result, why) {
        item.ended = true;
        const outcome = core.outcomeOf(result.status);
        const fixed = outcome === core.outcomes.fixed;
        later(() => {
            item.message.replaceChildren();
            showText(item.message, shown(result.message));
            say(item.means, () => text(meaning(result)));
            item.statusCell.textContent = String(result.status);
            item.row.className = outcome && outcome.good ? "good" : "bad";
            if (fixed && result.file !== null) {
                if (!gone(item))
                    offers.offer(item.fate, item.entry.name, result, why ? () => text(why) : null, (now) => withdrawn(item, now));
            } else {
                say(item.fate, () => t(fixed ? "repairedInPlace" : "leftAlone"));
            }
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
            say(item.fate, () => t("leftAlone"));
        });
        return "leftAlone";
    }

    return Object.freeze({ add, gone, tell, wait, working, show, failed });
}
