// How the import check reads TypeScript: types and JSX are compiled away as
// the build does, except that an import of types alone still counts, so that
// an app cannot lean on a private module's types either.
function keepEveryImport({ types: t }) {
  const bare = (source) => t.importDeclaration([], t.stringLiteral(source.value));
  return {
    visitor: {
      Program(program) {
        // Before the TypeScript step drops the imports that only bring types.
        program.traverse({
          ImportDeclaration(path) {
            if (path.node.specifiers.length > 0) path.insertAfter(bare(path.node.source));
          },
          ExportNamedDeclaration(path) {
            if (path.node.source) path.insertAfter(bare(path.node.source));
          },
        });
      },
    },
  };
}

module.exports = {
  babelrc: false,
  configFile: false,
  plugins: [keepEveryImport, ['@babel/plugin-transform-react-jsx', { runtime: 'automatic' }]],
  presets: ['@babel/preset-typescript'],
};
