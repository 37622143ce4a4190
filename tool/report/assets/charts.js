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

  var canvases = Array.prototype.slice.call(document.querySelectorAll('canvas[data-chart]'));
  var pending = canvases.length;
  function ready() {
    root.setAttribute('data-draw-ms', performance.now().toFixed(1));
    root.setAttribute('data-ready', 'true');
  }
  var drawnPlugin = {
    id: 'drawn',
    afterRender: function (chart) {
      var canvas = chart.canvas;
      if (canvas.getAttribute('data-drawn') === 'true') return;
      canvas.setAttribute('data-drawn', 'true');
      pending -= 1;
      if (pending === 0) ready();
    }
  };
  function day(ms) { return new Date(ms).toISOString().slice(0, 10); }
  function moment(ms) { return new Date(ms).toISOString().slice(0, 16).replace('T', ' ') + ' UTC'; }
  function color(index) { return palette[index % palette.length]; }

  function timeline(plot) {
    // The axis spans the matches, a day either side of a single one.
    var low = Infinity, high = -Infinity;
    plot.series.forEach(function (series) {
      series.points.forEach(function (point) {
        low = Math.min(low, point[0]);
        high = Math.max(high, point[0]);
      });
    });
    if (low === high) { low -= 86400000; high += 86400000; }
    return {
      type: 'line',
      data: {
        datasets: plot.series.map(function (series, index) {
          var dots = series.style === 'dots';
          var shade = color(series.color === undefined ? index : series.color);
          return {
            label: series.label, data: series.points, borderColor: shade, backgroundColor: shade,
            showLine: !dots, pointRadius: dots || series.points.length === 1 ? 2 : 0,
            pointHoverRadius: 4,
            borderWidth: dots ? 0 : 2, spanGaps: true
          };
        })
      },
      options: {
        normalized: true,
        interaction: { mode: 'nearest', intersect: false },
        scales: {
          x: {
            type: 'linear', min: isFinite(low) ? low : undefined, max: isFinite(high) ? high : undefined,
            ticks: { maxTicksLimit: 6, callback: function (value) { return day(value); } }
          },
          y: { beginAtZero: true, title: { display: true, text: plot.y } }
        },
        plugins: {
          tooltip: { callbacks: { title: function (items) { return moment(items[0].parsed.x); } } }
        }
      }
    };
  }

  function bars(plot) {
    var horizontal = !!plot.horizontal;
    var index = horizontal ? 'y' : 'x';
    var first = horizontal ? 'x' : 'y';
    var scales = {};
    scales[index] = {
      ticks: {
        autoSkip: !horizontal,
        // Long names are cut on the axis; the tooltip and the table give them whole.
        callback: function (value) {
          var label = String(this.getLabelForValue(value));
          return label.length > 22 ? label.slice(0, 21) + '\u2026' : label;
        }
      }
    };
    var datasets = plot.series.map(function (series, position) {
      var axis = position === 0 ? first : first + '2';
      scales[axis] = {
        beginAtZero: true,
        position: horizontal ? (position === 0 ? 'bottom' : 'top') : (position === 0 ? 'left' : 'right'),
        grid: { drawOnChartArea: position === 0 },
        title: { display: true, text: series.label }
      };
      if (series.max !== undefined) scales[axis].max = series.max;
      var dataset = { label: series.label, data: series.values, backgroundColor: color(position),
                      borderRadius: 3, unit: series.unit || '' };
      dataset[horizontal ? 'xAxisID' : 'yAxisID'] = axis;
      return dataset;
    });
    return {
      type: 'bar',
      data: { labels: plot.labels, datasets: datasets },
      options: {
        indexAxis: index,
        scales: scales,
        plugins: {
          legend: { display: datasets.length > 1 },
          tooltip: {
            callbacks: {
              label: function (item) {
                var value = horizontal ? item.parsed.x : item.parsed.y;
                return item.dataset.label + ': ' + value + item.dataset.unit;
              },
              footer: function (items) { return plot.notes ? plot.notes[items[0].dataIndex] : ''; }
            }
          }
        }
      }
    };
  }

  canvases.forEach(function (canvas) {
    try {
      var plot = data.charts[canvas.getAttribute('data-chart')];
      if (plot.kind === 'bars' && plot.horizontal) {
        canvas.parentNode.style.height = Math.max(200, plot.labels.length * 28 + 90) + 'px';
      }
      var config = plot.kind === 'timeline' ? timeline(plot) : bars(plot);
      config.plugins = [drawnPlugin];
      new Chart(canvas, config);
    } catch (error) {
      window.reportError('Chart ' + canvas.getAttribute('data-chart') + ': ' + error);
    }
  });
  if (canvases.length === 0) ready();
})();
