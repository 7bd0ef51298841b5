// The linter (npm run lint): ESLint's recommended rules, typescript-eslint's
// recommended rules without type information (those with it take minutes),
// and the two rules of hooks. tsc checks types; this checks what tsc does not.
// The plugin's compiler-based rules are left out: they took two of the three
// minutes of a whole run here.
import Module from 'node:module';
import { sep } from 'node:path';

// typescript-eslint parses through the compiler's JavaScript interface, which
// TypeScript 7, the project's compiler, no longer has. The linter's packages
// get TypeScript 6 (installed as "typescript-for-eslint") in its place; the
// project's own code never runs in this process.
const resolveFilename = Module._resolveFilename;
Module._resolveFilename = function (request, parent, ...rest) {
  const fromPackage = parent?.filename?.includes(`${sep}node_modules${sep}`);
  return resolveFilename.call(this, fromPackage && request === 'typescript' ? 'typescript-for-eslint' : request, parent, ...rest);
};

const { default: js } = await import('@eslint/js');
const { default: tseslint } = await import('typescript-eslint');
const { default: reactHooks } = await import('eslint-plugin-react-hooks');

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/', 'public/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  {
    rules: {
      // A leading underscore marks what is left out on purpose: a parameter
      // a callback's signature brings, an element skipped in destructuring.
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrorsIgnorePattern: '^_', destructuredArrayIgnorePattern: '^_', ignoreRestSiblings: true },
      ],
    },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
  },
  {
    // Build scripts and tool configurations run in Node.
    files: ['**/*.{cjs,mjs}', '*.config.{js,ts}'],
    languageOptions: {
      globals: { module: 'writable', require: 'readonly', process: 'readonly', __dirname: 'readonly', console: 'readonly', URL: 'readonly' },
    },
  },
);
