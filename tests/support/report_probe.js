// Measures a report page from inside, for the browser test (with_test_script
// runs it after the page's own scripts). Writes what it found as JSON into
// <pre id="probe"> (all but printable ASCII and <, > and & escaped, so the
// document gives it back as it was written):
//
//   width     the window's width in CSS pixels
//   tables    how many tables were measured
//   problems  one line per fault of a table: a panel or table reaching past
//             the window, a table that scrolls sideways with no visible hint
//             before its panel (.scroll-hint), a word broken where it has no
//             break of its own, a table of players (its first heading
//             "Player") that loses a row's name when scrolled sideways to its
//             end (the name's cell out of the panel, under another cell, or
//             without a background of its own that hides the cells under it)
//   scrolling one line per table that scrolls sideways: its width and its panel's
//   axes      per chart drawn so far: its id and each axis's min, max and title
//
// Every table is measured in every view (each shown in turn, as the range
// buttons do), in the lifetime part and anywhere else, with every "The
// numbers" opened.
(function () {
  'use strict';
  var width = document.documentElement.clientWidth;
  var result = { width: width, tables: 0, problems: [], scrolling: [], axes: [] };

  document.querySelectorAll('canvas[data-chart]').forEach(function (canvas) {
    var chart = typeof Chart === 'function' ? Chart.getChart(canvas) : null;
    if (!chart) return;
    var scales = {};
    Object.keys(chart.scales).forEach(function (id) {
      var scale = chart.scales[id];
      scales[id] = { min: scale.min, max: scale.max, title: scale.options.title.text || '' };
    });
    result.axes.push({ chart: canvas.getAttribute('data-chart'), scales: scales });
  });

  function scroller(element) {
    for (var parent = element.parentElement; parent; parent = parent.parentElement) {
      var overflow = getComputedStyle(parent).overflowX;
      if (overflow === 'auto' || overflow === 'scroll' || overflow === 'hidden') return parent;
    }
    return null;
  }
  function seen(element) {
    var box = element.getBoundingClientRect();
    var style = getComputedStyle(element);
    return box.width > 0 && box.height > 0 && style.visibility !== 'hidden' &&
      box.left >= -0.5 && box.right <= width + 0.5 && element.textContent.trim() !== '';
  }
  // The offsets in `node`'s text from `start` to `end` after which a new line begins.
  function lineStarts(node, start, end) {
    var starts = [];
    var last = null;
    for (var at = start; at < end; at += 1) {
      var range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + 1);
      var box = range.getBoundingClientRect();
      if (box.width === 0 && box.height === 0) continue;
      var top = Math.round(box.top);
      if (last !== null && top > last) starts.push(at - start);
      last = top;
    }
    return starts;
  }
  // Where `word` may break by itself: the lines it falls into in a box of no width.
  function ownBreaks(cell, word) {
    var box = document.createElement('span');
    box.style.cssText = 'display:inline-block;width:0;white-space:normal;' +
      'overflow-wrap:normal;word-break:normal';
    box.textContent = word;
    cell.appendChild(box);
    var breaks = lineStarts(box.firstChild, 0, word.length);
    cell.removeChild(box);
    return breaks;
  }
  // The words of `cell` that lie on more than one line and are broken where
  // they have no break of their own ("Deathmat" and "ch"); a break after a
  // hyphen or a bracket inside the word is one the browser may take.
  function brokenWords(cell) {
    var broken = [];
    var walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
    var nodes = [];
    for (var node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node);
    nodes.forEach(function (node) {
      var words = /\S+/g;
      for (var word = words.exec(node.data); word; word = words.exec(node.data)) {
        var range = document.createRange();
        range.setStart(node, word.index);
        range.setEnd(node, word.index + word[0].length);
        var lines = {};
        Array.prototype.forEach.call(range.getClientRects(), function (box) {
          if (box.width > 0) lines[Math.round(box.top)] = true;
        });
        if (Object.keys(lines).length < 2) continue;
        var own = ownBreaks(cell, word[0]);
        var wrong = lineStarts(node, word.index, word.index + word[0].length).some(function (at) {
          return own.indexOf(at) < 0;
        });
        if (wrong) broken.push(word[0]);
      }
    });
    return broken;
  }
  function opaque(color) {
    var alpha = /rgba\([^)]*,\s*([\d.]+)\)$/.exec(color);
    return color !== 'transparent' && (!alpha || parseFloat(alpha[1]) >= 1);
  }
  // Scrolled sideways to its end, each row of a table of players still shows
  // whose it is; the panel is scrolled back after.
  function keepsNames(label, table, panel) {
    var first = table.querySelector('th');
    if (!first || first.textContent.trim() !== 'Player') return;
    var before = panel.scrollLeft;
    panel.scrollLeft = panel.scrollWidth;
    Array.prototype.forEach.call(table.querySelectorAll('tbody tr'), function (row) {
      var cell = row.cells[0];
      // Into the window, up and down only: elementFromPoint sees the window alone.
      window.scrollBy(0, cell.getBoundingClientRect().top - 100);
      var edge = panel.getBoundingClientRect();
      var box = cell.getBoundingClientRect();
      var top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      if (box.left < edge.left - 0.5 || box.right > edge.right + 0.5 || !top ||
          !cell.contains(top) || !opaque(getComputedStyle(cell).backgroundColor)) {
        result.problems.push(label + ' loses the name "' + cell.textContent.trim() +
                             '" when scrolled sideways');
      }
    });
    panel.scrollLeft = before;
    window.scrollTo(0, 0);
  }
  function name(table, where) {
    var heading = table.querySelector('th');
    var section = table.closest('[data-player]');
    return where + (section ? ' ' + section.getAttribute('data-player') : '') + ': table "' +
      (heading ? heading.textContent.trim() : '') + '…"';
  }
  function measure(where, scope, own) {
    // The page checks its tables on resize; a view shown here is measured as the page sees it.
    window.dispatchEvent(new Event('resize'));
    scope.querySelectorAll('table').forEach(function (table) {
      if (table.closest('[hidden]') || (own && !own(table))) return;
      result.tables += 1;
      var label = name(table, where);
      var panel = scroller(table);
      var outer = (panel || table).getBoundingClientRect();
      if (outer.left < -0.5 || outer.right > width + 0.5) {
        result.problems.push(label + ' reaches past the window (' + Math.round(outer.left) + ' to ' +
                             Math.round(outer.right) + ' px)');
      }
      if (panel && panel.scrollWidth > panel.clientWidth + 1) {
        var sizes = ' (' + panel.scrollWidth + ' px in ' + panel.clientWidth + ')';
        result.scrolling.push(label + sizes);
        var hint = panel.previousElementSibling;
        if (!hint || !hint.classList.contains('scroll-hint') || !seen(hint)) {
          result.problems.push(label + ' scrolls sideways with no hint' + sizes);
        }
        keepsNames(label, table, panel);
      }
      table.querySelectorAll('th, td').forEach(function (cell) {
        brokenWords(cell).forEach(function (word) {
          result.problems.push(label + ' breaks the word "' + word + '"');
        });
      });
    });
  }

  document.querySelectorAll('details').forEach(function (details) { details.open = true; });
  var views = Array.prototype.slice.call(document.querySelectorAll('.view[data-range]'));
  var shown = views.filter(function (view) { return !view.hidden; })[0];
  views.forEach(function (view) {
    views.forEach(function (each) { each.hidden = each !== view; });
    measure(view.getAttribute('data-range'), view);
  });
  views.forEach(function (each) { each.hidden = each !== shown; });
  var lifetime = document.getElementById('lifetime');
  if (lifetime) measure('lifetime', lifetime);
  measure('page', document, function (table) { return !table.closest('.view, #lifetime'); });

  var out = document.createElement('pre');
  out.id = 'probe';
  out.textContent = JSON.stringify(result).replace(/[^ -~]|[<>&]/g, function (c) {
    return '\\u' + ('000' + c.charCodeAt(0).toString(16)).slice(-4);
  });
  document.body.appendChild(out);
})();
