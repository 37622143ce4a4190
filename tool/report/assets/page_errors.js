(function () {
  'use strict';
  var count = 0;
  window.reportError = function (text) {
    var list = document.getElementById('page-errors');
    var item = document.createElement('li');
    item.textContent = text;
    list.appendChild(item);
    list.hidden = false;
    count += 1;
    document.documentElement.setAttribute('data-errors', String(count));
  };
  window.addEventListener('error', function (event) { window.reportError('Error: ' + event.message); });
  window.addEventListener('unhandledrejection', function (event) {
    window.reportError('Unhandled rejection: ' + event.reason);
  });
  document.addEventListener('securitypolicyviolation', function (event) {
    window.reportError('Blocked by the page policy: ' + event.violatedDirective + ' ' + event.blockedURI);
  });
})();
