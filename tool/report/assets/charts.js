(function () {
  'use strict';
  var root = document.documentElement;
  var data = JSON.parse(document.getElementById('report-data').textContent);
  var style = getComputedStyle(root);
  function css(name) { return style.getPropertyValue(name).trim(); }
  var palette = ['--c1', '--c2', '--c3', '--c4', '--c5', '--c6'].map(css);
  Chart.defaults.color = css('--muted');
  Chart.defaults.borderColor = css('--grid');
  Chart.defaults.font.family = css('--font');
  Chart.defaults.animation = false;
  Chart.defaults.maintainAspectRatio = false;
  Chart.defaults.plugins.legend.labels.boxWidth = 12;
  var DAY = 86400000;

  // Moments in the viewer's time zone.
  function pad(n) { return n < 10 ? '0' + n : String(n); }
  function localDay(ms) {
    var d = new Date(ms);
    return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
  }
  function localTime(ms) { var d = new Date(ms); return pad(d.getHours()) + ':' + pad(d.getMinutes()); }
  function localMinute(ms) { return localDay(ms) + ' ' + localTime(ms); }
  function zoneName() {
    var zone = '';
    try { zone = Intl.DateTimeFormat().resolvedOptions().timeZone || ''; } catch (error) { zone = ''; }
    var offset = -new Date().getTimezoneOffset();
    var sign = offset < 0 ? '-' : '+';
    var text = 'UTC' + sign + pad(Math.floor(Math.abs(offset) / 60)) + ':' + pad(Math.abs(offset) % 60);
    return zone && zone !== 'UTC' ? zone + ' (' + text + ')' : text;
  }
  // A moment to the minute is its day and its time, each kept whole where a
  // narrow cell wraps between them (a date breaks at its hyphens otherwise).
  function part(text) {
    var span = document.createElement('span');
    span.textContent = text;
    return span;
  }
  function showLocalTimes() {
    var zone = document.querySelector('[data-field="time-zone"]');
    if (zone) zone.textContent = zoneName();
    Array.prototype.forEach.call(document.querySelectorAll('time[datetime]'), function (element) {
      var ms = Date.parse(element.getAttribute('datetime'));
      if (isNaN(ms)) return;
      if (element.getAttribute('data-show') === 'day') element.textContent = localDay(ms);
      else element.replaceChildren(part(localDay(ms)), ' ', part(localTime(ms)));
    });
    // The insights' hours are those of the zone the report was made in: a
    // browser in another zone (at that moment) says so.
    Array.prototype.forEach.call(document.querySelectorAll('[data-zone-offset]'), function (note) {
      var at = Number(note.getAttribute('data-zone-at')) * 1000;
      var differs = note.querySelector('.zone-differs');
      if (!differs || !isFinite(at)) return;
      differs.hidden = -new Date(at).getTimezoneOffset() * 60 === Number(note.getAttribute('data-zone-offset'));
    });
  }

  // Ticks on the viewer's day, week (Monday), month or year boundaries, at
  // most `most` of them.
  function timeTicks(low, high, most) {
    var span = (high - low) / DAY;
    var ticks = [];
    var d = new Date(low);
    d.setHours(0, 0, 0, 0);
    var days = [1, 2, 7, 14, 28].filter(function (step) { return span / step <= most; })[0];
    if (days) {
      if (days >= 7) { while (d.getDay() !== 1) d.setDate(d.getDate() + 1); }
      for (; d.getTime() <= high; d.setDate(d.getDate() + days)) {
        if (d.getTime() >= low) ticks.push(d.getTime());
      }
      var oneYear = new Date(low).getFullYear() === new Date(high).getFullYear();
      return { ticks: ticks, label: oneYear ? function (ms) { return localDay(ms).slice(5); } : localDay };
    }
    var months = [1, 2, 3, 6, 12, 24, 60, 120, 600, 1200].filter(function (step) {
      return span / (30.4 * step) <= most;
    })[0] || 12000;
    d.setDate(1);
    if (months >= 12) {
      d.setMonth(0);
      var years = months / 12;
      d.setFullYear(Math.ceil(d.getFullYear() / years) * years);
    }
    for (; d.getTime() <= high && ticks.length < 20; d.setMonth(d.getMonth() + months)) {
      if (d.getTime() >= low) ticks.push(d.getTime());
    }
    return {
      ticks: ticks,
      label: months >= 12 ? function (ms) { return String(new Date(ms).getFullYear()); }
                          : function (ms) { return localDay(ms).slice(0, 7); }
    };
  }

  function color(index) { return palette[index % palette.length]; }
  // A bar on few matches: pale, with stripes, in its series' colour.
  function hatched(shade) {
    var tile = document.createElement('canvas');
    tile.width = tile.height = 8;
    var pen = tile.getContext('2d');
    pen.globalAlpha = 0.3;
    pen.fillStyle = shade;
    pen.fillRect(0, 0, 8, 8);
    pen.globalAlpha = 0.9;
    pen.strokeStyle = shade;
    pen.lineWidth = 1.5;
    pen.beginPath();
    pen.moveTo(0, 8);
    pen.lineTo(8, 0);
    pen.moveTo(-2, 2);
    pen.lineTo(2, -2);
    pen.moveTo(6, 10);
    pen.lineTo(10, 6);
    pen.stroke();
    return pen.createPattern(tile, 'repeat');
  }
  function number(value, decimals) {
    return value === null || value === undefined ? '' : Number(value).toFixed(decimals);
  }

  function timeline(plot) {
    // The axis spans the points, a day either side of a single moment.
    var low = Infinity, high = -Infinity;
    plot.series.forEach(function (series) {
      series.points.forEach(function (point) {
        low = Math.min(low, point[0]);
        high = Math.max(high, point[0]);
      });
    });
    if (low === high) { low -= DAY; high += DAY; }
    var ticks = { ticks: [], label: localDay };
    var unit = plot.unit || '';
    var scales = {
      x: {
        type: 'linear', min: isFinite(low) ? low : undefined, max: isFinite(high) ? high : undefined,
        afterBuildTicks: function (axis) {
          // As many labels as the width holds, about 70 pixels each.
          if (isFinite(low)) ticks = timeTicks(low, high, Math.max(2, Math.min(8, Math.floor(axis.chart.width / 70))));
          axis.ticks = ticks.ticks.map(function (value) { return { value: value }; });
        },
        ticks: { autoSkip: false, maxRotation: 0, callback: function (value) { return ticks.label(value); } }
      },
      y: {
        beginAtZero: true, title: { display: true, text: plot.y + (unit ? ' (' + unit.trim() + ')' : '') },
        ticks: { callback: function (value) { return value + unit; } }
      }
    };
    // An axis scaled by the bulk of the points ends at plot.max; the points
    // beyond it (a "beyond" series) are drawn on its top edge as triangles.
    var top = typeof plot.max === 'number' ? plot.max : undefined;
    if (top !== undefined) scales.y.max = top;
    if (plot.y2) {
      scales.y2 = { beginAtZero: true, position: 'right', grid: { drawOnChartArea: false },
                    title: { display: true, text: plot.y2 } };
    }
    return {
      type: 'line',
      data: {
        datasets: plot.series.map(function (series, index) {
          var beyond = series.style === 'beyond' && top !== undefined;
          var dots = series.style === 'dots' || beyond;
          var shade = color(series.color === undefined ? index : series.color);
          return {
            label: series.label, borderColor: shade, backgroundColor: shade,
            data: beyond ? series.points.map(function (point) { return [point[0], top]; }) : series.points,
            values: beyond ? series.points.map(function (point) { return point[1]; }) : null,
            showLine: !dots, pointRadius: beyond ? 5 : dots || series.points.length === 1 ? 2 : 0,
            pointStyle: beyond ? 'triangle' : 'circle', clip: beyond ? false : undefined,
            pointHoverRadius: beyond ? 6 : 4, yAxisID: series.axis || 'y',
            borderWidth: dots ? 0 : 2, spanGaps: true
          };
        })
      },
      options: {
        normalized: true,
        layout: { padding: { top: top !== undefined ? 6 : 0 } },
        interaction: { mode: 'nearest', intersect: false },
        scales: scales,
        plugins: {
          // The legend shows the triangles of the points beyond the axis as they are drawn.
          legend: { labels: { usePointStyle: top !== undefined } },
          tooltip: {
            callbacks: {
              title: function (items) { return localMinute(items[0].parsed.x); },
              label: function (item) {
                var value = item.dataset.values ? item.dataset.values[item.dataIndex] : item.parsed.y;
                return item.dataset.label + ': ' + value + (item.dataset.yAxisID === 'y' ? unit : '');
              }
            }
          }
        }
      }
    };
  }

  // A label in lines of about 18 characters, broken between words only.
  function wrap(text) {
    var lines = [];
    String(text).split(' ').forEach(function (word) {
      var last = lines.length - 1;
      if (last >= 0 && (lines[last] + ' ' + word).length <= 18) lines[last] += ' ' + word;
      else lines.push(word);
    });
    return lines.length > 1 ? lines : lines[0];
  }

  // Each bar's value written beside it (above it when upright and wide enough).
  var valueLabels = {
    id: 'valueLabels',
    afterDatasetsDraw: function (chart) {
      var context = chart.ctx;
      var horizontal = chart.options.indexAxis === 'y';
      context.save();
      context.font = '11px ' + css('--font');
      context.fillStyle = css('--fg');
      chart.data.datasets.forEach(function (dataset, index) {
        var meta = chart.getDatasetMeta(index);
        if (meta.hidden) return;
        meta.data.forEach(function (bar, at) {
          var value = dataset.data[at];
          if (value === null || value === undefined) return;
          var text = number(value, dataset.decimals) + dataset.unit;
          if (horizontal) {
            context.textAlign = 'left';
            context.textBaseline = 'middle';
            context.fillText(text, bar.x + 4, bar.y);
          } else if (bar.width >= 22) {
            context.textAlign = 'center';
            context.textBaseline = 'bottom';
            context.fillText(text, bar.x, bar.y - 2);
          }
        });
      });
      context.restore();
    }
  };

  function bars(plot) {
    var horizontal = !!plot.horizontal;
    var index = horizontal ? 'y' : 'x';
    var first = horizontal ? 'x' : 'y';
    var labels = plot.labels.map(function (label, at) {
      if (!plot.times) return wrap(label);
      var when = label === null ? '?' : localMinute(label).slice(5);
      var count = plot.counts ? plot.counts[at] : null;
      return count === null ? when : [when, count + (count === 1 ? ' match' : ' matches')];
    });
    var scales = {};
    scales[index] = { ticks: { autoSkip: !horizontal } };
    var datasets = plot.series.map(function (series, position) {
      var axis = position === 0 ? first : first + '2';
      var unit = series.unit || '';
      scales[axis] = {
        beginAtZero: true, grace: '14%',
        position: horizontal ? (position === 0 ? 'bottom' : 'top') : (position === 0 ? 'left' : 'right'),
        grid: { drawOnChartArea: position === 0 },
        title: { display: true, text: series.label + (unit.trim() ? ' (' + unit.trim() + ')' : '') },
        ticks: { callback: function (value) { return value + unit; } }
      };
      // A rate ends at its whole (100 %), not at the next tick above it.
      if (series.max !== undefined) {
        scales[axis].max = series.max;
        scales[axis].grace = 0;
      }
      // Bars on few matches (plot.few) are drawn pale and striped; their labels say so.
      var shade = color(position);
      var fill = plot.few ? plot.few.map(function (few) { return few ? hatched(shade) : shade; }) : shade;
      var dataset = { label: series.label, data: series.values, backgroundColor: fill,
                      borderRadius: 3, unit: unit, decimals: series.decimals || 0 };
      dataset[horizontal ? 'xAxisID' : 'yAxisID'] = axis;
      return dataset;
    });
    // Room past the end of an upright axis that ends at its whole, for the value of a full bar.
    var full = plot.series.some(function (series) { return series.max !== undefined; });
    return {
      type: 'bar',
      data: { labels: labels, datasets: datasets },
      options: {
        indexAxis: index,
        scales: scales,
        // Horizontal bars keep room at the end for the value of the longest.
        layout: { padding: horizontal ? { right: 36 } : full ? { top: 14 } : 0 },
        plugins: {
          legend: { display: datasets.length > 1 },
          tooltip: {
            callbacks: {
              label: function (item) {
                var value = horizontal ? item.parsed.x : item.parsed.y;
                return item.dataset.label + ': ' + value + item.dataset.unit;
              }
            }
          }
        }
      }
    };
  }

  // Drawing: a chart is drawn once, when its view is shown and it comes within
  // MARGIN pixels of the window; charts further down wait until the reader
  // scrolls to them. data-ready: every chart in sight when the view was shown
  // has drawn (later ones do not change it).
  var MARGIN = 300;
  var waiting = 0;
  function ready() {
    root.setAttribute('data-draw-ms', performance.now().toFixed(1));
    root.setAttribute('data-ready', 'true');
  }
  function drawn(canvas) {
    if (canvas.getAttribute('data-drawn') === 'true') return;
    canvas.setAttribute('data-drawn', 'true');
    if (canvas.velmoraAwaited) {
      canvas.velmoraAwaited = false;
      waiting -= 1;
      if (waiting === 0) ready();
    }
  }
  var drawnPlugin = { id: 'drawn', afterRender: function (chart) { drawn(chart.canvas); } };
  function shown(element) { return !element.closest('[hidden]'); }
  function canvases() { return Array.prototype.slice.call(document.querySelectorAll('canvas[data-chart]')); }

  // A horizontal bar chart is as tall as its labels need; the box gets its
  // height before any chart draws, so that drawing moves nothing on the page.
  function sizeBox(canvas) {
    var plot = data.charts[canvas.getAttribute('data-chart')];
    if (!plot || plot.kind !== 'bars' || !plot.horizontal) return;
    var lines = plot.labels.reduce(function (most, label) {
      var wrapped = wrap(label);
      return Math.max(most, Array.isArray(wrapped) ? wrapped.length : 1);
    }, 1);
    canvas.parentNode.style.height = Math.max(180, plot.labels.length * (16 + 13 * lines) + 90) + 'px';
  }

  function draw(canvas) {
    canvas.setAttribute('data-started', 'true');
    try {
      var plot = data.charts[canvas.getAttribute('data-chart')];
      var config = plot.kind === 'timeline' ? timeline(plot) : bars(plot);
      config.plugins = plot.kind === 'bars' ? [valueLabels, drawnPlugin] : [drawnPlugin];
      new Chart(canvas, config);
    } catch (error) {
      if (canvas.velmoraAwaited) {
        canvas.velmoraAwaited = false;
        waiting -= 1;
      }
      window.reportError('Chart ' + canvas.getAttribute('data-chart') + ': ' + error);
    }
  }
  function due(canvas) { return !canvas.hasAttribute('data-started') && shown(canvas); }
  function inSight(canvas) {
    var box = canvas.parentNode.getBoundingClientRect();
    return box.width > 0 && box.bottom >= -MARGIN && box.top <= window.innerHeight + MARGIN;
  }
  var observer = typeof IntersectionObserver === 'function' ? new IntersectionObserver(function (entries) {
    entries.forEach(function (entry) {
      var canvas = entry.target.querySelector('canvas[data-chart]');
      if (entry.isIntersecting && canvas && due(canvas)) draw(canvas);
    });
  }, { rootMargin: MARGIN + 'px 0px' }) : null;

  // The charts in sight now, at once; the others as they come into sight
  // (all at once where the browser cannot tell).
  function drawInSight() {
    canvases().forEach(function (canvas) { canvas.velmoraAwaited = false; });
    var now = canvases().filter(function (canvas) {
      return due(canvas) && (!observer || inSight(canvas));
    });
    waiting = now.length;
    now.forEach(function (canvas) { canvas.velmoraAwaited = true; });
    now.forEach(draw);
    if (waiting === 0) ready();
  }
  // Printing shows every chart of the view.
  window.addEventListener('beforeprint', function () { canvases().filter(due).forEach(draw); });

  // Whether each table fits its width, measured as it wraps (a table that
  // does not fit stops wrapping); one that does not fit says so above it (the
  // hint is made once, shown only while needed). All are measured in one go.
  function checkFit() {
    var panels = Array.prototype.filter.call(document.querySelectorAll('.scroll'), function (panel) {
      // Hidden, or in a closed "The numbers": measured when shown.
      return shown(panel) && panel.getClientRects().length > 0;
    });
    panels.forEach(function (panel) { panel.removeAttribute('data-fits'); });
    var fitting = panels.map(function (panel) { return panel.scrollWidth <= panel.clientWidth + 1; });
    panels.forEach(function (panel, at) {
      var fits = fitting[at];
      panel.setAttribute('data-fits', String(fits));
      var hint = panel.previousElementSibling;
      if (!hint || !hint.classList.contains('scroll-hint')) {
        if (fits) return;
        var table = panel.querySelector('table');
        var columns = table && table.rows.length ? table.rows[0].cells.length : 0;
        hint = document.createElement('p');
        hint.className = 'scroll-hint';
        hint.textContent = 'Wider than the screen: scroll the table sideways for ' +
          (columns ? 'all ' + columns + ' columns' : 'the rest') + ' \u2192';
        panel.parentNode.insertBefore(hint, panel);
      }
      hint.hidden = fits;
    });
  }

  // Time ranges: the view named by the address's fragment, or the one holding it.
  var views = Array.prototype.slice.call(document.querySelectorAll('.view[data-range]'));
  function targetOf(hash) {
    var name = decodeURIComponent(hash.replace(/^#/, ''));
    return name ? document.getElementById(name) : null;
  }
  function viewFor(hash) {
    var name = decodeURIComponent(hash.replace(/^#/, ''));
    var target = targetOf(hash);
    for (var i = 0; i < views.length; i += 1) {
      if (views[i].getAttribute('data-range') === name || (target && views[i].contains(target))) return views[i];
    }
    return null;
  }
  // A link to a match's lobby opens its scoreboard (a closed <details>).
  function openAndShow(target) {
    if (target.tagName === 'DETAILS') target.open = true;
    target.scrollIntoView();
  }
  function show(view) {
    views.forEach(function (each) { each.hidden = each !== view; });
    var key = view.getAttribute('data-range');
    Array.prototype.forEach.call(document.querySelectorAll('[data-range-link]'), function (link) {
      if (link.getAttribute('data-range-link') === key) link.setAttribute('aria-current', 'true');
      else link.removeAttribute('aria-current');
    });
    root.setAttribute('data-range', key);
    root.setAttribute('data-ready', 'false');
    // A link to a part of the view (a player) shows that part before the
    // charts in sight are chosen.
    var target = targetOf(location.hash);
    if (target && view.contains(target)) openAndShow(target);
    drawInSight();
    checkFit();
  }

  // A heading such as "Kills/match" may wrap after its slash, so that a
  // leaderboard of every column fits a laptop's width ("K/D" stays whole).
  function breakAfterSlashes(button) {
    var pieces = button.textContent.split(/\/(?=[a-z]{3})/);
    if (pieces.length < 2) return;
    button.textContent = '';
    pieces.forEach(function (piece, at) {
      if (at > 0) button.appendChild(document.createElement('wbr'));
      button.appendChild(document.createTextNode(at < pieces.length - 1 ? piece + '/' : piece));
    });
  }

  // Sortable leaderboards: a click on a heading sorts by it, again the other way.
  function sortable(table) {
    Array.prototype.forEach.call(table.querySelectorAll('thead th'), function (heading, column) {
      var button = heading.querySelector('button');
      if (!button) return;
      breakAfterSlashes(button);
      button.addEventListener('click', function () {
        var down = heading.getAttribute('aria-sort') !== 'descending';
        Array.prototype.forEach.call(table.querySelectorAll('thead th'), function (other) {
          other.removeAttribute('aria-sort');
        });
        heading.setAttribute('aria-sort', down ? 'descending' : 'ascending');
        var body = table.tBodies[0];
        var rows = Array.prototype.slice.call(body.rows);
        rows.sort(function (a, b) {
          var x = a.cells[column].getAttribute('data-sort') || '';
          var y = b.cells[column].getAttribute('data-sort') || '';
          if (x === '' || y === '') return (x === '') - (y === '');
          var order = isNaN(parseFloat(x)) || isNaN(parseFloat(y)) ? x.localeCompare(y) : parseFloat(x) - parseFloat(y);
          return down ? -order : order;
        });
        rows.forEach(function (row) { body.appendChild(row); });
      });
    });
  }

  showLocalTimes();
  canvases().forEach(function (canvas) {
    sizeBox(canvas);
    if (observer) observer.observe(canvas.parentNode);
  });
  Array.prototype.forEach.call(document.querySelectorAll('table.board'), sortable);
  window.addEventListener('hashchange', function () {
    var view = viewFor(location.hash);
    if (view && view.hidden) show(view);
    else {
      var target = targetOf(location.hash);
      if (target) openAndShow(target);
    }
  });
  window.addEventListener('resize', checkFit);
  // The tables of a chart's numbers (and the lobbies' scoreboards) are
  // measured when they are opened; many opened at once (printing, a script)
  // are measured together in the next frame, not once each.
  var fitDue = false;
  document.addEventListener('toggle', function () {
    if (fitDue) return;
    fitDue = true;
    window.requestAnimationFrame(function () {
      fitDue = false;
      checkFit();
    });
  }, true);
  var first = viewFor(location.hash) || views[0];
  if (first) show(first);
  else drawInSight();
})();
