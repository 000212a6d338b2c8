
// The results: the table that holds a row for each save, the list of
// files that are not saves, and the button that clears them all. Shown
// whenever it holds a row or such a file.
// Owns #results, #results-title, #rows, #others, #others-count,
// #others-list and #clear.
function tableOf(words, names) {
    const { t, say } = words;

    function showResults() {
        $("results").hidden = false;
        $("clear").hidden = false;
    }

    // The rows go in groups of a hundred, a body of the table each: the
    // browser keeps track of what is on screen a group at a time, where
    // row by row it would spend most of each frame on that. A group not
    // drawn yet takes the height of a hundred rows as the last group, the
    // one always drawn, has them now (measured once the browser has laid
    // it out), so that the scroll bar stays where it is as they are drawn.
    // The height goes in a style sheet of the script's own, never in the
    // document: a page saved from the browser holds no style its policy
    // would refuse.
    const groupSize = 100;
    const estimate = typeof ResizeObserver === "function" && "adoptedStyleSheets" in document ? new CSSStyleSheet() : null;
    // Set anew only where it moves by more than a fiftieth: each new
    // estimate has every undrawn group laid out again.
    let estimated = 0;
    const measure = estimate === null ? null : new ResizeObserver((entries) => {
        const { target, contentRect } = entries[entries.length - 1];
        const height = target.rows.length > 0 ? (contentRect.height / target.rows.length) * groupSize : 0;
        if (height > 0 && Math.abs(height - estimated) > estimated / 50) {
            estimated = height;
            estimate.replaceSync("#rows { --group-height: " + height + "px; }");
        }
    });
    if (estimate !== null)
        document.adoptedStyleSheets = [...document.adoptedStyleSheets, estimate];

    function body() {
        const bodies = $("rows").tBodies;
        const last = bodies[bodies.length - 1];
        if (last && last.rows.length < groupSize)
            return last;
        const next = $("rows").createTBody();
        if (measure !== null) {
            measure.disconnect();
            measure.observe(next);
        }
        return next;
    }

    // A new row at the table's end.
    function newRow() {
        showResults();
        return body().insertRow();
    }

    // The files that are not saves of this game: counted, and listed by
    // name in the disclosure under the results.
    function showOthers(list) {
        const items = list.map((name) => {
            const item = document.createElement("li");
            item.append(names.nameElement(name));
            return item;
        });
        $("others-list").replaceChildren(...items);
        say($("others-count"), () => t("others", { count: list.length }));
        $("others").open = false;
        $("others").hidden = list.length === 0;
        if (list.length > 0)
            showResults();
    }

    // Where the focus goes once what it was on is gone.
    function focusTitle() {
        $("results-title").focus();
    }

    // The results in view and the focus on them once a check ends, unless
    // the player is already among them (a second choice while the first
    // is read). In the next frame: focused in the one that shows the last
    // rows, the whole table would be laid out at once, a pause of a fifth
    // of a second with 5,000 saves.
    function bringIntoView() {
        requestAnimationFrame(() => {
            if (!$("results").contains(document.activeElement))
                focusTitle();
        });
    }

    // cleared() on the player's click of "Clear the results".
    function start(cleared) {
        $("clear").addEventListener("click", cleared);
    }

    // Nothing shown: no row, no other file.
    function reset() {
        for (const body of Array.from($("rows").tBodies))
            body.remove();
        measure?.disconnect();
        estimate?.replaceSync("");
        $("others-list").replaceChildren();
        words.forget($("others-count"));
        $("others").hidden = true;
        $("results").hidden = true;
        $("clear").hidden = true;
    }

    return Object.freeze({ newRow, showOthers, focusTitle, bringIntoView, start, reset });
}
